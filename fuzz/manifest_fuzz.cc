// libFuzzer entry point for what a release endpoint and the configuration hand the updater: the
// release manifest (with the platform choice made for every valid one) and the updater settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_reader.h"
#include "update/manifest.h"
#include "update/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto json = base::parse_json_strict(text);
  if (!json) return 0;

  if (auto manifest = update::read_release_manifest(*json)) {
    if (manifest->version.to_string().empty()) std::abort();
    const update::Platform platform{"linux", "x86_64", "deb"};
    (void)update::select_platform_entry(*manifest, std::nullopt, platform);
    (void)update::select_platform_entry(*manifest, std::string("linux-x86_64"), platform);
    (void)update::select_platform_entry(*manifest, std::nullopt, update::macos_platform());
  } else if (manifest.error().message.empty()) {
    std::abort();
  }

  if (auto settings = update::read_updater_settings(*json)) {
    for (const auto& endpoint : settings->endpoints) (void)endpoint.href();
  } else if (settings.error().message.empty()) {
    std::abort();
  }
  return 0;
}
