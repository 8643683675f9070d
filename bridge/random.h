#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace bridge {

// Fills the buffer from the operating system's random source; aborts if it cannot.
void fill_random(std::span<std::uint8_t> out);
[[nodiscard]] std::uint32_t random_u32();

}  // namespace bridge
