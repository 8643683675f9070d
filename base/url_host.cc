#include "base/url_host.h"

#include "base/percent_encoding.h"
#include "base/url.h"

namespace base::url_host {
namespace {

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Any value above this cannot form an IPv4 address; parsing saturates here.
constexpr std::uint64_t ipv4_number_cap = std::uint64_t{1} << 33;

// Parses one dotted part: decimal, "0x" hex or "0" octal. Fails on an empty part or a bad digit.
Result<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return fail("invalid IPv4 address: empty part");
  int radix = 10;
  // A "0x" prefix selects hex; "0x" with no digits after it gives 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // A leading "0" with more digits selects octal, so "010" is 8 and "08" fails; a lone "0" stays
    // decimal.
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = hex_digit_value(c);
    if (digit < 0 || digit >= radix) return fail("invalid IPv4 address: bad digit");
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    // Capping keeps the multiply from overflowing (at most 2^33 times 16), and a capped value
    // still fails every range check in parse_ipv4.
    if (value > ipv4_number_cap) value = ipv4_number_cap;
  }
  return value;
}

// Opaque hosts only reject forbidden bytes and percent-encode the rest; "%" is not forbidden here,
// unlike in domains.
Result<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return fail("invalid URL: forbidden host code point");
  }
  return utf8_percent_encode(input, PercentEncodeSet::c0_control);
}

}  // namespace

// e.g. "a.0x1f", "1.2.3." and "a.0x" end in a number; "a.b" and "a.0xg" do not.
bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;  // the single part "" of "."
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(c);
    if (all_digits) return true;
  }
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2)) {
      if (hex_digit_value(c) < 0) return false;
    }
    return true;
  }
  return false;
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
  std::uint64_t numbers[4];
  std::size_t count = 0;
  // A single trailing dot is allowed ("1.2.3.4.").
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Checked before parsing, so a fifth part fails whatever it holds: "1.2.3.4.5" is rejected.
    if (count == 4) return fail("invalid IPv4 address: more than four parts");
    auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(number.error());
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address: part out of range");
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills the 5 - count bytes left: alone it may use all 32 bits, as the fourth part
  // only 8. For "0x7f.1", 1 < 2^24 and 127 goes to the top byte, giving 0x7F000001.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return fail("invalid IPv4 address: out of range");
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  const auto invalid = [] { return fail("invalid IPv6 address"); };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid();
    p += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return invalid();
    if (at(p) == ':') {
      if (compress != -1) return invalid();
      ++p;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits per piece; in "12345::" the fifth digit is neither ":" nor the end,
    // so the address fails.
    while (length < 4 && at(p) != -1 && hex_digit_value(static_cast<char>(at(p))) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_digit_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    // A "." means the digits just read begin a dotted IPv4 tail, so p is rewound to read them
    // again as decimal; the tail takes two pieces, hence the limit of index 6.
    if (at(p) == '.') {
      if (length == 0) return invalid();
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return invalid();
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return invalid();
          }
        }
        if (!is_ascii_digit(static_cast<char>(at(p)))) return invalid();
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A leading zero followed by another digit fails, so "01" is rejected.
            return invalid();
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return invalid();
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // The tail needs exactly four numbers and, since the loop runs to the end of input, must
      // close the address.
      if (numbers_seen != 4) return invalid();
      break;
    }
    // A ":" after a piece needs more input; a trailing single colon fails.
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return invalid();
    } else if (at(p) != -1) {
      return invalid();
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // The pieces written after the "::" are swapped to the end of the array. For "::1", compress is
  // 1 and piece_index 2, so address[1] = 1 moves to address[7].
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return invalid();
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Only a strictly longer run replaces the best one, so ties keep the first; best_length
    // starting at 1 leaves a single zero piece uncompressed.
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(41);
  out.push_back('[');
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      // Mid-array one ":" suffices because the previous piece already wrote its own. For
      // [1,0,0,0,0,0,0,1], index 1 writes ":" and jumps so the loop resumes at index 7, giving
      // "[1::1]".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xf;
      // Leading zero digits are dropped and a zero piece is written as "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(hex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail("invalid IPv6 address: missing \"]\"");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);

  // Decoding happens before the checks below, so "%41.com" ends up as "a.com" and an encoded
  // forbidden byte is still caught.
  std::string decoded = input.find('%') == std::string_view::npos ? std::string(input) : percent_decode(input);
  bool is_ascii = true;
  for (char c : decoded) is_ascii = is_ascii && static_cast<unsigned char>(c) < 0x80;
  Result<std::string> ascii;
  if (is_ascii) {
    // What domain_to_ascii does with ASCII input, without another copy.
    for (char& c : decoded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    ascii = std::move(decoded);
  } else {
    ascii = domain_to_ascii(decoded, false);
    if (!ascii) return std::unexpected(ascii.error());
  }
  // Checked after conversion so bytes produced by decoding or IDNA are covered; any "%" still
  // present fails.
  for (char c : *ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) {
      return fail("invalid URL: forbidden domain code point");
    }
  }
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::unexpected(address.error());
    return serialize_ipv4(*address);
  }
  return std::move(*ascii);
}

}  // namespace base::url_host
