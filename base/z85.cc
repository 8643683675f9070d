/*
 * Converts between raw bytes and Z85 text. Each 4-byte group is read big-endian and becomes five
 * base-85 digits from a fixed 85-character alphabet, most significant digit first. Decoding looks
 * characters up in a 256-entry table built at compile time from that same alphabet, so the two
 * directions cannot drift apart. Neither direction pads: input that is not a whole number of
 * groups is refused with an error.
 */
#include "base/z85.h"

#include <array>

namespace base {
namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  // Every byte value starts at -1; only the 85 alphabet characters are overwritten. z85_decode
  // treats any negative entry as an invalid character.
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr auto decode_table = make_decode_table();

std::string hex_byte(unsigned char b) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // Shows an offending byte as two uppercase hex digits, e.g. 10 gives "0x0A", so unprintable
  // input still reads clearly in the error message.
  return std::string("0x") + hex[b >> 4] + hex[b & 0xf];
}

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return fail("Z85 input length must be a multiple of 4, got " + std::to_string(bytes.size()));
  }
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Digits are written from position 4 back to 0. The least significant base-85 digit lands
    // last, which gives most-significant-first order in the output.
    for (int k = 4; k >= 0; --k) {
      group[k] = alphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

Result<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) {
    return fail("Z85 text length must be a multiple of 5, got " + std::to_string(text.size()));
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // A 64-bit accumulator is needed because five digits can reach 85^5 - 1 = 4437053124, which is
    // above 2^32 - 1. Excess is then caught by the check below instead of wrapping around
    // silently.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      int digit = decode_table[c];
      if (digit < 0) {
        return fail("invalid Z85 character " + hex_byte(c) + " at offset " + std::to_string(i + k));
      }
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xFFFF'FFFFu) {
      return fail("Z85 group at offset " + std::to_string(i) + " exceeds 32 bits");
    }
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

}  // namespace base
