#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/url.h"

namespace update {

// The "updater" section of the facility settings. Unknown keys (such as "dialog") are ignored.
struct UpdaterSettings {
  std::vector<base::Url> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
  bool dangerous_insecure_transport = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
};

// Reads the section. Unless insecure transport is allowed, every endpoint must be https.
[[nodiscard]] base::Result<UpdaterSettings> read_updater_settings(const nlohmann::json& section);

}  // namespace update
