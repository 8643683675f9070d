#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

// Z85 (ZeroMQ Base-85): 4 bytes become 5 characters.
[[nodiscard]] Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Fails on a length that is not a multiple of 5, a character outside the
// alphabet, or a group whose value exceeds 32 bits.
[[nodiscard]] Result<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace base
