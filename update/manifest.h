#pragma once

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/rfc3339.h"
#include "base/semver.h"
#include "base/url.h"
#include "update/platform.h"

namespace update {

// Download address and signature of the update package for one platform.
struct PlatformEntry {
  base::Url url;
  std::string signature;  // Base64 of a minisign signature file
};

// A release manifest. Static form: `platforms` maps platform keys to entries. Dynamic form: one
// entry for whatever machine asked.
struct ReleaseManifest {
  base::Version version;
  std::optional<std::string> notes;
  std::optional<base::DateTime> pub_date;
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<PlatformEntry> dynamic_entry;
};

[[nodiscard]] base::Result<ReleaseManifest> read_release_manifest(const nlohmann::json& manifest);

// Picks this machine's entry: the override as the only key, else
// "<target>-<arch>-<bundle kind>" then "<target>-<arch>".
[[nodiscard]] base::Result<PlatformEntry> select_platform_entry(
    const ReleaseManifest& manifest, const std::optional<std::string>& target_override,
    const Platform& platform);

}  // namespace update
