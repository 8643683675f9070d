/*
 * Classifies bytes against URL percent-encode sets, percent-encodes and percent-decodes strings,
 * and checks or repairs UTF-8. A table built at compile time holds one bit per set for every byte
 * value, so checking whether a byte is in a set costs one lookup and one mask. The UTF-8 check and
 * the UTF-8 repair share one sequence decoder, so they agree on which bytes are ill-formed.
 */
#include "base/percent_encoding.h"

#include <array>
#include <cstring>
#include <cstdint>

namespace base {
namespace {

// Maps each enumerator to the bit at its position; the eight sets shown fill a uint8_t exactly.
// The c0_control bit is set only by the loops that give a byte every bit.
constexpr std::uint8_t bit(PercentEncodeSet set) { return std::uint8_t(1u << static_cast<int>(set)); }

// One bit per set for each byte value.
constexpr std::array<std::uint8_t, 256> make_set_table() {
  std::array<std::uint8_t, 256> table{};
  auto add = [&table](std::string_view chars, std::uint8_t bits) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
  };
  // Each from_* mask holds a set and all the sets built on it, so one add call puts a character
  // into every set that contains it.
  const std::uint8_t all = 0xff;
  const std::uint8_t from_query = bit(PercentEncodeSet::query) | bit(PercentEncodeSet::special_query) |
                                  bit(PercentEncodeSet::path) | bit(PercentEncodeSet::userinfo) |
                                  bit(PercentEncodeSet::component) | bit(PercentEncodeSet::form_urlencoded);
  const std::uint8_t from_path = bit(PercentEncodeSet::path) | bit(PercentEncodeSet::userinfo) |
                                 bit(PercentEncodeSet::component) | bit(PercentEncodeSet::form_urlencoded);
  const std::uint8_t from_userinfo =
      bit(PercentEncodeSet::userinfo) | bit(PercentEncodeSet::component) | bit(PercentEncodeSet::form_urlencoded);
  const std::uint8_t from_component = bit(PercentEncodeSet::component) | bit(PercentEncodeSet::form_urlencoded);

  // Control bytes and everything from 0x7f up get every bit, so every set encodes them.
  for (int b = 0; b < 0x20; ++b) table[b] = all;
  for (int b = 0x7f; b < 0x100; ++b) table[b] = all;
  add(" \"<>`", bit(PercentEncodeSet::fragment));
  add(" \"#<>", from_query);
  // Only special_query takes the quote here; form_urlencoded gets it from its own line below, and
  // path does not contain it.
  add("'", bit(PercentEncodeSet::special_query));
  add("?^`{}", from_path);
  add("/:;=@[\\]|", from_userinfo);
  add("$%&+,", from_component);
  add("!'()~", bit(PercentEncodeSet::form_urlencoded));
  return table;
}

constexpr auto set_table = make_set_table();

constexpr char hex_upper[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is ill-formed. On an
// ill-formed sequence `bad_end` is where decoding resumes (the first byte not consumed).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i, std::size_t& bad_end) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return 1;
  std::size_t need;
  unsigned char lower = 0x80, upper = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    need = 1;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    need = 2;
    if (lead == 0xe0) lower = 0xa0;
    if (lead == 0xed) upper = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    need = 3;
    if (lead == 0xf0) lower = 0x90;
    if (lead == 0xf4) upper = 0x8f;
  } else {
    bad_end = i + 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) {
      bad_end = j;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    if (b < lower || b > upper) {
      bad_end = j;
      return 0;
    }
    lower = 0x80;
    upper = 0xbf;
  }
  return j - i;
}

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) { return (set_table[byte] & bit(set)) != 0; }

void append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set) {
  const std::uint8_t mask = bit(set);
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Bytes outside the set are not copied one by one; they stay in the pending run and are
    // appended together.
    if ((set_table[b] & mask) == 0) continue;
    out.append(bytes.data() + run_start, i - run_start);
    // For example, a space (0x20) becomes "%20": the high nibble 2 picks '2' and the low nibble 0
    // picks '0'.
    const char encoded[3] = {'%', hex_upper[b >> 4], hex_upper[b & 0xf]};
    out.append(encoded, 3);
    run_start = i + 1;
  }
  // Copies the unencoded tail after the last encoded byte, or the whole input when nothing was
  // encoded.
  out.append(bytes.data() + run_start, bytes.size() - run_start);
}

std::string utf8_percent_encode(std::string_view bytes, PercentEncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  append_percent_encoded(out, bytes, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A '%' needs two more characters. "%4" at the end, or "%zz", fails this test or the hex test
    // and is copied as it stands.
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_value(input[i + 1]);
      const int low = hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Skip ASCII eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      // memcpy reads the eight bytes with no alignment requirement. The mask tests the high bit of
      // each byte, and any set bit sends the loop to the byte-wise path.
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad_end = 0;
    const std::size_t len = utf8_sequence_length(bytes, i, bad_end);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad_end = 0;
    // For example, a truncated E2 82 at the end gives bad_end just past both bytes, so one
    // replacement covers both. E0 80 fails on its second byte, because after E0 the lower limit is
    // A0, so only E0 is replaced, and 80 is then rejected as a lead byte and replaced on its own.
    const std::size_t len = utf8_sequence_length(bytes, i, bad_end);
    if (len == 0) {
      // Appends the replacement bytes, then resumes at bad_end, so a bad sequence is never copied,
      // even in part.
      out.append("\xEF\xBF\xBD");
      i = bad_end;
    } else {
      out.append(bytes.data() + i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace base
