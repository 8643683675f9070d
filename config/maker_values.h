#pragma once

#include <string_view>

namespace config {

// The maker's values, fixed when the executable is built (product, test or demo build).
struct MakerValues {
  // The build's version (a semantic version; the packaging step builds newer releases with it).
  std::string_view version;
  std::string_view frontend_address;
  std::string_view update_endpoint;
  std::string_view update_pubkey;
  // Extra "updater" settings for builds that talk to a local release host (JSON object text).
  std::string_view extra_updater_settings;
};

extern const MakerValues maker_values;

}  // namespace config
