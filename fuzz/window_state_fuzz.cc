// libFuzzer entry point for the window-state file reader. Besides not crashing: a text it accepts
// must be written back to a text that reads to the same records, and whatever it refuses must
// come with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cache = window_state::parse_state_file(text);
  if (!cache) {
    if (cache.error().message.empty()) std::abort();
    return 0;
  }
  const std::string written = window_state::serialise_state_file(*cache);
  auto again = window_state::parse_state_file(written);
  if (!again || *again != *cache) std::abort();
  if (window_state::serialise_state_file(*again) != written) std::abort();
  return 0;
}
