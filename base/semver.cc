/*
 * Parses, prints and orders semantic versions. A Cursor walks the text, reading three
 * dot-separated numbers and then optional '-' pre-release and '+' build identifier lists, in that
 * order. Each helper reports the first problem with a message naming the part being read.
 * Precedence compares the numbers, then the pre-release lists identifier by identifier.
 * compare_with_build adds build metadata as a final tie-break with its own identifier rules.
 */
#include "base/semver.h"

#include <algorithm>
#include <limits>

namespace base {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

std::string describe_char(char c) {
  auto byte = static_cast<unsigned char>(c);
  // Printable ASCII is quoted; any other byte is shown in hex so messages stay readable.
  if (byte >= 0x20 && byte < 0x7f) return std::string("'") + c + "'";
  static constexpr char hex[] = "0123456789abcdef";
  return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xf];
}

struct Cursor {
  std::string_view text;
  std::size_t pos = 0;
  bool done() const { return pos >= text.size(); }
  char peek() const { return text[pos]; }
};

Result<std::uint64_t> parse_number(Cursor& in, const char* what) {
  if (in.done()) return fail(std::string("unexpected end of input while parsing ") + what);
  if (!is_digit(in.peek())) {
    return fail("unexpected character " + describe_char(in.peek()) + " while parsing " + what);
  }
  std::size_t start = in.pos;
  std::uint64_t value = 0;
  while (!in.done() && is_digit(in.peek())) {
    auto digit = static_cast<std::uint64_t>(in.peek() - '0');
    // Tests before multiplying, so the value never wraps. With the limit 18446744073709551615,
    // appending a digit is allowed only while value ≤ (max − digit) / 10.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return fail(std::string("value of ") + what + " exceeds the 64-bit maximum");
    }
    value = value * 10 + digit;
    ++in.pos;
  }
  // Checked only after all digits are read, so "0" passes and "01" fails. A long zero-led run that
  // overflows reports overflow instead.
  if (in.pos - start > 1 && in.text[start] == '0') {
    return fail(std::string("invalid leading zero in ") + what);
  }
  return value;
}

// Reads dot-separated identifiers up to the end or `stop`.
Result<std::vector<std::string>> parse_identifiers(Cursor& in, char stop, bool pre_release) {
  const char* what = pre_release ? "pre-release identifier" : "build metadata";
  std::vector<std::string> out;
  while (true) {
    std::size_t start = in.pos;
    while (!in.done() && is_identifier_char(in.peek())) ++in.pos;
    std::string_view id = in.text.substr(start, in.pos - start);
    // An empty segment (as in "1.0.0-a..b" or a trailing dot) and an invalid character get
    // different messages.
    if (id.empty()) {
      if (in.done()) return fail(std::string("empty identifier segment in ") + what);
      if (in.peek() == '.' || in.peek() == stop) {
        return fail(std::string("empty identifier segment in ") + what);
      }
      return fail("unexpected character " + describe_char(in.peek()) + " while parsing " + what);
    }
    // Only pre-release numeric identifiers reject leading zeros; build metadata keeps "007" as
    // written.
    if (pre_release && id.size() > 1 && id[0] == '0' && is_numeric(id)) {
      return fail(std::string("invalid leading zero in ") + what);
    }
    out.emplace_back(id);
    // For build metadata the stop character is '\0', so an embedded NUL ends the list and
    // parse_version then reports it.
    if (in.done() || in.peek() == stop) return out;
    if (in.peek() != '.') {
      return fail("unexpected character " + describe_char(in.peek()) + " while parsing " + what);
    }
    ++in.pos;
  }
}

Result<void> expect_dot(Cursor& in, const char* after) {
  if (in.done()) return fail(std::string("unexpected end of input after ") + after);
  if (in.peek() != '.') {
    return fail("unexpected character " + describe_char(in.peek()) + " after " + after);
  }
  ++in.pos;
  return {};
}

// Numeric identifiers without leading zeros: shorter is smaller, then bytes.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  // Valid only without leading zeros: a shorter digit string is smaller, so "9" < "10", and equal
  // lengths compare byte by byte.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_pre_identifier(std::string_view a, std::string_view b) {
  bool a_num = is_numeric(a);
  bool b_num = is_numeric(b);
  if (a_num && b_num) return compare_digits(a, b);
  // A numeric identifier ranks below any alphanumeric one.
  if (a_num) return std::strong_ordering::less;
  if (b_num) return std::strong_ordering::greater;
  return compare_bytes(a, b);
}

std::strong_ordering compare_build_identifier(std::string_view a, std::string_view b) {
  bool a_num = is_numeric(a);
  bool b_num = is_numeric(b);
  if (a_num && b_num) {
    // Strips leading zeros before comparing values. An all-zero identifier becomes empty, so "0"
    // and "00" tie on value, and length then ranks "00" above "0".
    std::string_view a_value = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    std::string_view b_value = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (auto c = compare_digits(a_value, b_value); c != 0) return c;
    return a.size() <=> b.size();  // more leading zeros is greater
  }
  if (a_num) return std::strong_ordering::less;
  if (b_num) return std::strong_ordering::greater;
  return compare_bytes(a, b);
}

template <class Compare>
std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b, Compare compare) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare(a[i], b[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer list ranks higher: alpha < alpha.1.
  return a.size() <=> b.size();
}

void append_identifiers(std::string& out, char lead, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  out += lead;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += '.';
    out += ids[i];
  }
}

}  // namespace

std::string Version::to_string() const {
  // Prints the fields as stored, with no validation, so identifiers set by hand come out
  // unchanged.
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  append_identifiers(out, '-', pre);
  append_identifiers(out, '+', build);
  return out;
}

Result<Version> parse_version(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  Cursor in{text};
  Version v;
  auto major = parse_number(in, "major version number");
  if (!major) return std::unexpected(major.error());
  v.major = *major;
  if (auto dot = expect_dot(in, "major version number"); !dot) return std::unexpected(dot.error());
  auto minor = parse_number(in, "minor version number");
  if (!minor) return std::unexpected(minor.error());
  v.minor = *minor;
  if (auto dot = expect_dot(in, "minor version number"); !dot) return std::unexpected(dot.error());
  auto patch = parse_number(in, "patch version number");
  if (!patch) return std::unexpected(patch.error());
  v.patch = *patch;

  // The pre-release list must come before build metadata. A '-' after '+' is read as part of a
  // build identifier.
  if (!in.done() && in.peek() == '-') {
    ++in.pos;
    auto pre = parse_identifiers(in, '+', true);
    if (!pre) return std::unexpected(pre.error());
    v.pre = std::move(*pre);
  }
  if (!in.done() && in.peek() == '+') {
    ++in.pos;
    auto build = parse_identifiers(in, '\0', false);
    if (!build) return std::unexpected(build.error());
    if (!in.done()) {
      return fail("unexpected character " + describe_char(in.peek()) + " while parsing build metadata");
    }
    v.build = std::move(*build);
  }
  // Catches anything else after the patch number, for example "1.2.3x".
  if (!in.done()) {
    return fail("unexpected character " + describe_char(in.peek()) + " after patch version number");
  }
  return v;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  return compare_lists(a.pre, b.pre, compare_pre_identifier);
}

std::strong_ordering compare_with_build(const Version& a, const Version& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  return compare_lists(a.build, b.build, compare_build_identifier);
}

// The defaulted == compares build metadata too, so 1.0.0+a and 1.0.0+b differ even though
// compare_precedence finds them equal.
bool differs(const Version& a, const Version& b) { return !(a == b); }

}  // namespace base
