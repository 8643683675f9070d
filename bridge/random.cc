/*
 * Fills buffers from getrandom and builds 32-bit values from four such bytes, the first byte
 * lowest.
 */
#include "bridge/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace bridge {

void fill_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or fail with EINTR, so it is called again until
  // the span is full.
  while (filled < out.size()) {
    ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fputs("the system random source failed\n", stderr);
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::uint32_t random_u32() {
  std::uint8_t bytes[4];
  fill_random(bytes);
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

}  // namespace bridge
