/*
 * Base64 with the standard alphabet. Encoding is handed straight to libsodium. Decoding first
 * checks the text itself, so that each refusal carries a specific message, and only then lets
 * libsodium convert it.
 */
#include "base/base64.h"

#include <sodium.h>

namespace base {
namespace {

// Value of a symbol of the standard alphabet, or -1.
int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string symbol_error(const char* what, unsigned char c, std::size_t offset) {
  return std::string(what) + " " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);  // drop the terminating NUL
  return out;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Empty text decodes to no bytes without reaching the checks.
  if (text.empty()) return std::vector<std::uint8_t>();
  // Validate first, so that every refusal names its reason.
  std::size_t symbols = 0;
  while (symbols < text.size() && text[symbols] != '=') {
    auto c = static_cast<unsigned char>(text[symbols]);
    if (symbol_value(c) < 0) return fail(symbol_error("Invalid symbol", c, symbols));
    ++symbols;
  }
  for (std::size_t i = symbols; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c != '=') return fail(symbol_error("Invalid symbol", c, i));  // nothing may follow padding
  }
  // One symbol beyond a full group holds only 6 bits, less than a byte, so for example 5 symbols
  // can never be valid.
  if (symbols % 4 == 1) return fail("Invalid input length.");
  const std::size_t padding = text.size() - symbols;
  // Example: 6 symbols leave 2 in the last group, so 2 "=" are needed; 7 need 1; 8 need none.
  const std::size_t needed = (4 - symbols % 4) % 4;
  if (padding != needed) return fail("Invalid padding");
  if (symbols % 4 != 0) {
    // The last symbol carries 4 (xx==) or 2 (xxx=) unused low bits.
    auto last = static_cast<unsigned char>(text[symbols - 1]);
    int unused_mask = symbols % 4 == 2 ? 0x0F : 0x03;
    if (symbol_value(last) & unused_mask) {
      return fail(symbol_error("Invalid last symbol", last, symbols - 1));
    }
  }

  // An upper bound: the checked text has a multiple of 4 characters, each 4 giving at most 3
  // bytes; length trims the result.
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("Invalid input length.");
  }
  out.resize(length);
  return out;
}

}  // namespace base
