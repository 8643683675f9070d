// The URL parser: one pass over the input, a state machine writing the URL record directly.

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/percent_encoding.h"
#include "base/url.h"
#include "base/url_host.h"

namespace base {
namespace {

// Sentinel for reading past the end; at() returns bytes as 0 to 255, so it never collides with
// input.
constexpr int eof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Only `a` is lower-cased, so `b` must be written in lower case: "%2E" matches "%2e".
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != b[i]) return false;
  }
  return true;
}

// Byte classes for the scanning loops.
constexpr std::uint8_t scheme_byte = 1;             // ASCII alphanumeric + - .
constexpr std::uint8_t special_path_end = 2;       // / \ ? #
constexpr std::uint8_t path_end = 4;               // / ? #
constexpr std::uint8_t special_authority_end = 8;  // / \ ? #
constexpr std::uint8_t authority_end = 16;         // / ? #

// A byte can carry several class bits. "\" is only in the special classes, so non-special URLs
// treat it as ordinary data.
constexpr std::array<std::uint8_t, 256> make_char_class() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] |= scheme_byte;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] |= scheme_byte;
  for (int c = '0'; c <= '9'; ++c) table[c] |= scheme_byte;
  table['+'] |= scheme_byte;
  table['-'] |= scheme_byte;
  table['.'] |= scheme_byte;
  for (unsigned char c : {'/', '?', '#'}) table[c] |= special_path_end | path_end | special_authority_end | authority_end;
  table['\\'] |= special_path_end | special_authority_end;
  return table;
}

constexpr auto char_class = make_char_class();

// Accepts "|" as the second byte; path() rewrites it to ":" in the first segment of a file URL.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// True when `s` from `p` on starts with a drive letter followed by nothing or one of / \ ? #.
bool starts_with_windows_drive_letter(std::string_view s, std::size_t p) {
  // A start past the end or fewer than two bytes left is simply false.
  if (p > s.size() || s.size() - p < 2) return false;
  if (!is_windows_drive_letter(s.substr(p, 2))) return false;
  if (s.size() - p == 2) return true;
  const char next = s[p + 2];
  return next == '/' || next == '\\' || next == '?' || next == '#';
}

bool is_single_dot_segment(std::string_view s) { return s == "." || iequals(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// Strips leading/trailing C0 controls and spaces, removes tabs and newlines, and replaces
// ill-formed UTF-8 with U+FFFD. Returns `input` itself when nothing needs changing.
std::string_view preprocess(std::string_view input, std::string& storage) {
  // Ill-formed bytes are replaced first, so trimming and tab removal below work on the repaired
  // text.
  bool valid = is_valid_utf8(input);
  if (!valid) {
    storage = replace_invalid_utf8(input);
    input = storage;
  }
  // Every byte up to 0x20 is trimmed, which covers the C0 controls and space.
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  input = input.substr(begin, end - begin);
  const auto first_tab_or_newline = std::find_if(input.begin(), input.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Bit test for exactly tab, LF and CR; the b <= '\r' guard keeps the shift within 32 bits.
    return b <= '\r' && ((1u << b) & ((1u << '\t') | (1u << '\n') | (1u << '\r'))) != 0;
  });
  // Fast path: the view into the input, or into storage when UTF-8 was repaired, is returned with
  // no copy.
  if (first_tab_or_newline == input.end()) return input;
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) cleaned.push_back(c);
  }
  storage = std::move(cleaned);
  return storage;
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// What the state machine does after a step: move to the next code point, or run the
// (possibly new) state again on the same one.
enum class Step { advance, reprocess, failure };

// Runs once over a borrowed input and base, both of which must outlive it, building url_ in place.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  // Step::advance moves past the current byte unless at the end. Handlers that scan ahead set p_
  // to the byte that stopped them and return advance, so that byte is skipped here: path() stops
  // on "/", and the next call starts after it. Step::reprocess runs the current state again at the
  // same p_.
  Result<Url> run() {
    for (;;) {
      const Step step = dispatch(at(p_));
      if (step == Step::failure) return fail(std::move(error_));
      if (step == Step::reprocess) continue;
      if (at(p_) == eof) break;
      ++p_;
    }
    return std::move(url_);
  }

 private:
  int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : eof; }

  Step failure(const char* message) {
    error_ = message;
    return Step::failure;
  }

  // Every scheme change goes through here so special_ always matches url_.scheme.
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }

  bool base_is_file() const { return base_ != nullptr && base_->scheme == "file"; }

  // Removes the last path segment, keeping a lone normalized drive letter of a file URL.
  void shorten_path() {
    std::string& path = url_.path;
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos) {
      path.clear();
      return;
    }
    // e.g. "/C:" in a file URL stays as is, so ".." cannot climb above the drive; otherwise "/a/b"
    // becomes "/a" and "/a" becomes "".
    if (last == 0 && url_.scheme == "file" && is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
      return;
    }
    path.resize(last);
  }

  Step dispatch(int c) {
    switch (state_) {
      case State::scheme_start: return scheme_start(c);
      case State::scheme: return scheme(c);
      case State::no_scheme: return no_scheme(c);
      case State::special_relative_or_authority:
        // Both slashes of "//" are consumed: ++p_ here and run()'s step skip them together.
        if (c == '/' && at(p_ + 1) == '/') {
          state_ = State::special_authority_ignore_slashes;
          ++p_;
          return Step::advance;
        }
        state_ = State::relative;
        return Step::reprocess;
      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
          return Step::advance;
        }
        state_ = State::path;
        return Step::reprocess;
      case State::relative: return relative(c);
      case State::relative_slash: return relative_slash(c);
      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        // Missing slashes are tolerated: with no http base, "http:example.com" reprocesses the
        // same byte in the ignore-slashes state.
        if (c == '/' && at(p_ + 1) == '/') {
          ++p_;
          return Step::advance;
        }
        return Step::reprocess;
      case State::special_authority_ignore_slashes:
        // Any run of "/" and "\" is skipped before the authority.
        if (c != '/' && c != '\\') {
          state_ = State::authority;
          return Step::reprocess;
        }
        return Step::advance;
      case State::authority: return authority();
      case State::host: return host();
      case State::port: return port();
      case State::file: return file(c);
      case State::file_slash: return file_slash(c);
      case State::file_host: return file_host();
      case State::path_start: return path_start(c);
      case State::path: return path();
      case State::opaque_path: return opaque_path();
      case State::query: return query();
      case State::fragment:
        // The fragment takes all remaining input in one step; p_ at the end makes run() stop.
        append_percent_encoded(*url_.fragment, in_.substr(p_), PercentEncodeSet::fragment);
        p_ = in_.size();
        return Step::advance;
    }
    return failure("invalid URL");
  }

  Step scheme_start(int c) {
    if (is_ascii_alpha(c)) {
      state_ = State::scheme;
      return Step::advance;
    }
    state_ = State::no_scheme;
    return Step::reprocess;
  }

  // Scans the whole scheme at once. Without a ":" after it, parsing restarts at 0 as a schemeless
  // URL, so "a-b/c" is relative.
  Step scheme(int) {
    std::size_t q = p_;
    while (q < in_.size() && (char_class[static_cast<unsigned char>(in_[q])] & scheme_byte)) ++q;
    p_ = q;
    if (at(q) != ':') {
      // Not a scheme after all: start over without one.
      state_ = State::no_scheme;
      p_ = 0;
      return Step::reprocess;
    }
    std::string scheme(in_.substr(0, p_));
    // e.g. "HTTP:" becomes "http".
    for (char& ch : scheme) ch = to_lower(ch);
    set_scheme(std::move(scheme));
    if (url_.scheme == "file") {
      state_ = State::file;
    } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
      state_ = State::special_relative_or_authority;
    } else if (special_) {
      state_ = State::special_authority_slashes;
    } else if (at(p_ + 1) == '/') {
      state_ = State::path_or_authority;
      ++p_;
    } else {
      // Anything else gets an opaque path, e.g. "mailto:x".
      url_.opaque_path = true;
      state_ = State::opaque_path;
    }
    return Step::advance;
  }

  Step no_scheme(int c) {
    if (base_ == nullptr) return failure("invalid URL: relative URL without a base");
    // Against an opaque-path base only a fragment is allowed: "#x" against "mailto:a" gives
    // "mailto:a#x".
    if (base_->opaque_path) {
      if (c != '#') return failure("invalid URL: relative URL against a base with an opaque path");
      set_scheme(base_->scheme);
      url_.path = base_->path;
      url_.opaque_path = true;
      url_.query = base_->query;
      url_.fragment.emplace();
      state_ = State::fragment;
      return Step::advance;
    }
    state_ = base_->scheme == "file" ? State::file : State::relative;
    return Step::reprocess;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  Step relative(int c) {
    set_scheme(base_->scheme);
    if (c == '/' || (special_ && c == '\\')) {
      state_ = State::relative_slash;
      return Step::advance;
    }
    copy_authority_from_base();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == '?') {
      url_.query.emplace();
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::fragment;
    } else if (c != eof) {
      url_.query.reset();
      shorten_path();
      state_ = State::path;
      return Step::reprocess;
    }
    return Step::advance;
  }

  Step relative_slash(int c) {
    if (special_ && (c == '/' || c == '\\')) {
      state_ = State::special_authority_ignore_slashes;
      return Step::advance;
    }
    if (c == '/') {
      state_ = State::authority;
      return Step::advance;
    }
    copy_authority_from_base();
    state_ = State::path;
    return Step::reprocess;
  }

  // Only the first ":" splits username from password; once password_seen is set, all later text
  // goes to the password.
  void append_userinfo(std::string_view text, bool& password_seen) {
    if (!password_seen) {
      const std::size_t colon = text.find(':');
      if (colon == std::string_view::npos) {
        append_percent_encoded(url_.username, text, PercentEncodeSet::userinfo);
        return;
      }
      append_percent_encoded(url_.username, text.substr(0, colon), PercentEncodeSet::userinfo);
      password_seen = true;
      text.remove_prefix(colon + 1);
    }
    append_percent_encoded(url_.password, text, PercentEncodeSet::userinfo);
  }

  bool ends_authority(int c) const {
    return c == eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }

  // Reads the whole authority up to its end: credentials before the last "@", then hands
  // the rest to the host state.
  Step authority() {
    std::size_t buffer_start = p_;
    bool at_sign_seen = false, password_seen = false;
    for (std::size_t q = p_;; ++q) {
      const int c = at(q);
      if (c == '@') {
        // A later "@" means the earlier one belonged to the credentials, so it is added as text:
        // "a@b@h" gives credentials built from "a@b" and host "h".
        if (at_sign_seen) append_userinfo("@", password_seen);
        at_sign_seen = true;
        append_userinfo(in_.substr(buffer_start, q - buffer_start), password_seen);
        buffer_start = q + 1;
      } else if (ends_authority(c)) {
        // "user@" followed by the end of the authority fails.
        if (at_sign_seen && buffer_start == q) return failure("invalid URL: credentials without a host");
        // The host state rescans from just after the last "@".
        p_ = buffer_start;
        state_ = State::host;
        return Step::reprocess;
      }
    }
  }

  Step host() {
    const std::uint8_t terminators = special_ ? special_authority_end : authority_end;
    bool inside_brackets = false;
    std::size_t q = p_;
    for (; q < in_.size(); ++q) {
      const char c = in_[q];
      // A ":" inside brackets does not end the host, so "[::1]:8080" gives host "[::1]" and port
      // 8080.
      if ((c == ':' && !inside_brackets) || (char_class[static_cast<unsigned char>(c)] & terminators)) break;
      if (c == '[') inside_brackets = true;
      if (c == ']') inside_brackets = false;
    }
    const std::string_view buffer = in_.substr(p_, q - p_);
    const bool port_follows = at(q) == ':';
    if (buffer.empty() && (port_follows || special_)) return failure("invalid URL: missing host");
    auto parsed = url_host::parse_host(buffer, !special_);
    if (!parsed) {
      error_ = std::move(parsed.error().message);
      return Step::failure;
    }
    url_.host = std::move(*parsed);
    p_ = q;
    // advance steps past the ":".
    if (port_follows) {
      state_ = State::port;
      return Step::advance;
    }
    state_ = State::path_start;
    return Step::reprocess;
  }

  Step port() {
    std::size_t q = p_;
    std::uint32_t value = 0;
    while (is_ascii_digit(at(q))) {
      value = value * 10 + static_cast<std::uint32_t>(at(q) - '0');
      // Checked per digit, so value never grows past 655359.
      if (value > 65535) return failure("invalid URL: port out of range");
      ++q;
    }
    if (!ends_authority(at(q))) return failure("invalid URL: invalid port");
    // A bare ":" with no digits leaves the port unset.
    if (q > p_) {
      if (default_port_for_scheme(url_.scheme) == value) {
        url_.port.reset();
      } else {
        url_.port = static_cast<std::uint16_t>(value);
      }
    }
    p_ = q;
    state_ = State::path_start;
    return Step::reprocess;
  }

  Step file(int c) {
    set_scheme("file");
    // The host starts empty rather than null; later steps may replace it.
    url_.host.emplace();
    if (c == '/' || c == '\\') {
      state_ = State::file_slash;
      return Step::advance;
    }
    if (base_is_file()) {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        url_.query.emplace();
        state_ = State::query;
        return Step::advance;
      }
      if (c == '#') {
        url_.fragment.emplace();
        state_ = State::fragment;
        return Step::advance;
      }
      if (c == eof) return Step::advance;
      url_.query.reset();
      if (!starts_with_windows_drive_letter(in_, p_)) {
        shorten_path();
      } else {
        url_.path.clear();
      }
    }
    state_ = State::path;
    return Step::reprocess;
  }

  Step file_slash(int c) {
    if (c == '/' || c == '\\') {
      state_ = State::file_host;
      return Step::advance;
    }
    if (base_is_file()) {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(in_, p_)) {
        const std::string_view base_path = base_->path;
        if (base_path.size() >= 3 && base_path[0] == '/' &&
            is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
            (base_path.size() == 3 || base_path[3] == '/')) {
          url_.path.append(base_path.substr(0, 3));
        }
      }
    }
    state_ = State::path;
    return Step::reprocess;
  }

  Step file_host() {
    std::size_t q = p_;
    for (int c = at(q); !(c == eof || c == '/' || c == '\\' || c == '?' || c == '#'); c = at(++q)) {
    }
    const std::string_view buffer = in_.substr(p_, q - p_);
    p_ = q;
    if (is_windows_drive_letter(buffer)) {
      // A drive letter where the host would be: it starts the path instead.
      pending_segment_ = buffer;
      state_ = State::path;
      return Step::reprocess;
    }
    if (buffer.empty()) {
      url_.host.emplace();
    } else {
      auto parsed = url_host::parse_host(buffer, false);
      if (!parsed) {
        error_ = std::move(parsed.error().message);
        return Step::failure;
      }
      if (*parsed == "localhost") parsed->clear();
      url_.host = std::move(*parsed);
    }
    state_ = State::path_start;
    return Step::reprocess;
  }

  Step path_start(int c) {
    if (special_) {
      state_ = State::path;
      return (c == '/' || c == '\\') ? Step::advance : Step::reprocess;
    }
    if (c == '?') {
      url_.query.emplace();
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::fragment;
    } else if (c != eof) {
      state_ = State::path;
      if (c != '/') return Step::reprocess;
    }
    // At the end of input a non-special URL keeps an empty path.
    return Step::advance;
  }

  // Reads one path segment up to its end and appends it (or applies it, for dot segments).
  Step path() {
    std::string& path = url_.path;
    // Remembers where this segment's "/" goes so a dot segment can be cut back off.
    const std::size_t segment_start = path.size();
    path.push_back('/');
    path.append(pending_segment_);
    pending_segment_ = {};
    const std::uint8_t terminators = special_ ? special_path_end : path_end;
    std::size_t q = p_;
    while (q < in_.size() && !(char_class[static_cast<unsigned char>(in_[q])] & terminators)) ++q;
    append_percent_encoded(path, in_.substr(p_, q - p_), PercentEncodeSet::path);
    p_ = q;
    const int c = at(q);
    const bool slash_follows = c == '/' || (special_ && c == '\\');
    const std::string_view segment = std::string_view(path).substr(segment_start + 1);
    // ".." removes itself and the previous segment, adding a trailing "/" when nothing follows:
    // "/a/b/.." becomes "/a/". "." works alike: "/a/." becomes "/a/".
    if (is_double_dot_segment(segment)) {
      path.resize(segment_start);
      shorten_path();
      if (!slash_follows) path.push_back('/');
    } else if (is_single_dot_segment(segment)) {
      path.resize(segment_start);
      if (!slash_follows) path.push_back('/');
    } else if (segment_start == 0 && url_.scheme == "file" && is_windows_drive_letter(segment)) {
      path[2] = ':';
    }
    return after_path(c);
  }

  // A path ends at "?" (a query follows), "#" (a fragment follows) or the end of the input.
  Step after_path(int c) {
    if (c == '?') {
      url_.query.emplace();
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::fragment;
    }
    return Step::advance;
  }

  Step opaque_path() {
    std::size_t q = p_;
    for (int c = at(q); !(c == eof || c == '?' || c == '#'); c = at(++q)) {
    }
    const int c = at(q);
    std::string_view text = in_.substr(p_, q - p_);
    // A space right before "?" or "#" is encoded so that it survives re-parsing.
    const bool encode_last_space = c != eof && !text.empty() && text.back() == ' ';
    if (encode_last_space) text.remove_suffix(1);
    append_percent_encoded(url_.path, text, PercentEncodeSet::c0_control);
    if (encode_last_space) url_.path.append("%20");
    p_ = q;
    return after_path(c);
  }

  Step query() {
    std::size_t q = in_.find('#', p_);
    if (q == std::string_view::npos) q = in_.size();
    append_percent_encoded(*url_.query, in_.substr(p_, q - p_),
                           special_ ? PercentEncodeSet::special_query : PercentEncodeSet::query);
    p_ = q;
    // When a "#" was found, p_ rests on it and the advance skips it into the fragment.
    if (q < in_.size()) {
      url_.fragment.emplace();
      state_ = State::fragment;
    }
    return Step::advance;
  }

  std::string_view in_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  std::size_t p_ = 0;
  bool special_ = false;
  // A view into in_ holding a drive letter found in the host position of a file URL.
  std::string_view pending_segment_;
  std::string error_;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp";
}

// "file" is special but has no default port.
std::optional<std::uint16_t> default_port_for_scheme(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

Result<Url> parse_url(std::string_view input, const Url* base) {
  std::string storage;
  // storage lives until run() returns, which keeps the cleaned view valid; the Url holds its own
  // strings, so nothing points into storage afterwards.
  const std::string_view cleaned = preprocess(input, storage);
  return Parser(cleaned, base).run();
}

Result<Url> parse_url(std::string_view input, std::string_view base) {
  // The base is parsed without a base of its own; its failure is returned as is.
  auto base_url = parse_url(base, static_cast<const Url*>(nullptr));
  if (!base_url) return base_url;
  return parse_url(input, &*base_url);
}

}  // namespace base
