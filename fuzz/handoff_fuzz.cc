// libFuzzer entry point for the hand-off message a second launch sends. Besides not crashing, a
// message is dropped exactly when it is not UTF-8, and one with a separator reads back the same
// after being written out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/percent_encoding.h"
#include "integration/handoff_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  auto parsed = integration::parse_hand_off(message);
  if (parsed.has_value() != base::is_valid_utf8(message)) std::abort();
  if (!parsed) return 0;
  if (parsed->arguments.empty()) std::abort();
  if (message.find(std::string_view("\0\0", 2)) == std::string_view::npos) {
    if (!parsed->working_directory.empty() || parsed->arguments.size() != 1 || !parsed->arguments[0].empty()) {
      std::abort();
    }
    return 0;
  }
  if (integration::encode_hand_off(parsed->working_directory, parsed->arguments) != message) std::abort();
  return 0;
}
