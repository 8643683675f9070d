#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/rfc3339.h"
#include "base/semver.h"
#include "base/url.h"
#include "update/http_client.h"
#include "update/platform.h"
#include "update/settings.h"

namespace update {

// Which manifest versions are offered.
enum class VersionRule {
  newer_only,    // strictly greater than the running version (build metadata last)
  any_different  // any other version, lower ones too ("allowDowngrades")
};

// Per-check options; the start-up check uses the defaults.
struct CheckOptions {
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  bool no_proxy = false;
  std::optional<std::string> target;  // replaces the target value and the platform keys
  VersionRule version_rule = VersionRule::newer_only;
};

struct UpdateChecker {
  UpdaterSettings settings;
  base::Version current_version;
  CheckOptions options;
  Platform platform;
  std::filesystem::path install_location;
};

// An update offer as a check yields it.
struct AvailableUpdate {
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
  std::optional<base::DateTime> date;
  std::string target;
  base::Url download_url;
  std::string signature;
  nlohmann::json raw_manifest;
  // Request settings reused by the download (headers without the check's Accept).
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  bool no_proxy = false;
  HeaderList headers;
  UpdaterSettings settings;
  std::filesystem::path install_location;
};

// Fails without endpoints, or when the install location cannot be found from `executable`.
[[nodiscard]] base::Result<UpdateChecker> make_update_checker(
    UpdaterSettings settings, base::Version current_version, CheckOptions options,
    Platform platform, const std::filesystem::path& executable);

// Asks the endpoints in order. Blocks for the network: run it off the main thread.
[[nodiscard]] base::Result<std::optional<AvailableUpdate>> check_for_update(
    const UpdateChecker& checker);

// The running version as sent in addresses: control bytes, bytes >= 0x80 and "+" percent-encoded.
[[nodiscard]] std::string encode_version_for_url(const base::Version& version);

// Replaces the four template variables, percent-encoded forms first.
[[nodiscard]] std::string rewrite_endpoint(std::string url_text, const std::string& version,
                                           const std::string& target, const std::string& arch,
                                           const std::string& bundle_kind);

// Client settings shared by check and download.
[[nodiscard]] RequestSettings request_settings(const UpdaterSettings& settings, HeaderList headers,
                                               std::optional<std::chrono::milliseconds> timeout,
                                               std::optional<std::string> proxy, bool no_proxy);

}  // namespace update
