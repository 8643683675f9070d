// libFuzzer entry point for the strict JSON reader. Besides not crashing, a
// document it accepts must also be accepted by the plain parser with the same
// value, and must survive being written out and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = base::parse_json_strict(text);
  if (!parsed) {
    if (parsed.error().message.empty()) std::abort();
    return 0;
  }

  auto plain = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (plain.is_discarded() || plain != *parsed) std::abort();

  auto again = base::parse_json_strict(parsed->dump());
  if (!again || *again != *parsed) std::abort();

  if (parsed->is_object()) {
    for (const auto& [key, value] : parsed->items()) {
      (void)base::read_field<std::string>(*parsed, key);
      (void)base::read_field<std::uint32_t>(*parsed, key);
      (void)base::read_field<std::int64_t>(*parsed, key);
      (void)base::read_optional_field<double>(*parsed, key);
      (void)value;
    }
  }
  return 0;
}
