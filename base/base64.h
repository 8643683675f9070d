#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

// Standard alphabet with "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Accepts only canonical text: standard alphabet, no whitespace, padding to a
// multiple of 4, unused bits of the last symbol zero. Errors:
// "Invalid symbol B, offset N.", "Invalid input length.",
// "Invalid last symbol B, offset N.", "Invalid padding" (B is the byte value).
[[nodiscard]] Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace base
