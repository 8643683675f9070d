/*
 * Reads an updater response into a ReleaseManifest and picks the entry for the running platform.
 * read_release_manifest accepts either a platforms map, which fills release.platforms, or
 * top-level url and signature, which fill dynamic_entry. select_platform_entry relies on exactly
 * one of these being set: it prefers dynamic_entry and otherwise looks up a forced target or keys
 * built from the platform.
 */
#include "update/manifest.h"

#include <vector>

#include "update/json_fields.h"

namespace update {
namespace {

using json_fields::as_string;

// The version may be given as version or as name, but not both; e.g. {"name": "1.2.0"} is read as
// version 1.2.0.
base::Result<std::string> read_version_text(const nlohmann::json& manifest) {
  const bool has_version = manifest.contains("version"), has_name = manifest.contains("name");
  if (has_version && has_name) return base::fail("duplicate field `version`");
  if (!has_version && !has_name) return base::fail("missing field `version`");
  return as_string(manifest.at(has_version ? "version" : "name"));
}

// The value must be a string that base::parse_url accepts; type and parse errors are passed on
// unchanged.
base::Result<base::Url> read_url(const nlohmann::json& value) {
  auto text = as_string(value);
  if (!text) return std::unexpected(text.error());
  return base::parse_url(*text);
}

// Each platform entry needs both url and signature. A null value counts as present here, so it
// fails as a wrong type, not as a missing field.
base::Result<PlatformEntry> read_platform_entry(const nlohmann::json& value) {
  if (auto ok = json_fields::expect_object(value, "struct PlatformEntry"); !ok) {
    return std::unexpected(ok.error());
  }
  auto url = json_fields::required(value, "url");
  if (!url) return std::unexpected(url.error());
  auto parsed_url = read_url(**url);
  if (!parsed_url) return std::unexpected(parsed_url.error());
  auto signature = json_fields::required(value, "signature");
  if (!signature) return std::unexpected(signature.error());
  auto signature_text = as_string(**signature);
  if (!signature_text) return std::unexpected(signature_text.error());
  return PlatformEntry{std::move(*parsed_url), std::move(*signature_text)};
}

}  // namespace

base::Result<ReleaseManifest> read_release_manifest(const nlohmann::json& manifest) {
  if (auto ok = json_fields::expect_object(manifest, "struct RemoteRelease"); !ok) {
    return std::unexpected(ok.error());
  }
  ReleaseManifest release;

  auto version_text = read_version_text(manifest);
  if (!version_text) return std::unexpected(version_text.error());
  // Every leading v is dropped before parsing, e.g. "vv1.2.3" becomes "1.2.3".
  std::string_view version_view = *version_text;
  while (version_view.starts_with('v')) version_view.remove_prefix(1);
  auto version = base::parse_version(version_view);
  if (!version) return std::unexpected(version.error());
  release.version = std::move(*version);

  if (const auto* notes = json_fields::optional(manifest, "notes")) {
    auto text = as_string(*notes);
    if (!text) return std::unexpected(text.error());
    release.notes = std::move(*text);
  }

  if (const auto* pub_date = json_fields::optional(manifest, "pub_date")) {
    auto text = as_string(*pub_date);
    if (!text) return std::unexpected(text.error());
    auto date = base::parse_rfc3339(*text);
    // The date parser's message is prefixed with the field name.
    if (!date) return base::fail("invalid value for `pub_date`: " + date.error().message);
    release.pub_date = *date;
  }

  // When platforms is present, any top-level url and signature are ignored and dynamic_entry stays
  // empty.
  if (const auto* platforms = json_fields::optional(manifest, "platforms")) {
    if (auto ok = json_fields::expect_object(*platforms, "a map"); !ok) {
      return std::unexpected(ok.error());
    }
    std::map<std::string, PlatformEntry> entries;
    // Keys of a JSON object are unique, so emplace never drops an entry; std::map keeps them
    // sorted.
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_platform_entry(value);
      if (!entry) return std::unexpected(entry.error());
      entries.emplace(key, std::move(*entry));
    }
    release.platforms = std::move(entries);
    return release;
  }

  // Without platforms, top-level url and signature are mandatory, and here null counts as not set,
  // unlike in platform entries.
  const auto* url = json_fields::optional(manifest, "url");
  if (url == nullptr) return base::fail("the `url` field was not set on the updater response");
  auto parsed_url = read_url(*url);
  if (!parsed_url) return std::unexpected(parsed_url.error());
  const auto* signature = json_fields::optional(manifest, "signature");
  if (signature == nullptr) {
    return base::fail("the `signature` field was not set on the updater response");
  }
  auto signature_text = as_string(*signature);
  if (!signature_text) return std::unexpected(signature_text.error());
  release.dynamic_entry = PlatformEntry{std::move(*parsed_url), std::move(*signature_text)};
  return release;
}

base::Result<PlatformEntry> select_platform_entry(const ReleaseManifest& manifest,
                                                  const std::optional<std::string>& target_override,
                                                  const Platform& platform) {
  // A dynamic entry serves every platform, so no key lookup is done; otherwise
  // read_release_manifest has set platforms.
  if (manifest.dynamic_entry) return *manifest.dynamic_entry;
  const auto& platforms = *manifest.platforms;
  // A forced target must match a key exactly, with no fallback keys.
  if (target_override) {
    if (auto it = platforms.find(*target_override); it != platforms.end()) return it->second;
    return base::fail("the platform `" + *target_override +
                      "` was not found in the response `platforms` object");
  }
  // The most specific key comes first: for target linux, arch x86_64 and bundle kind appimage, the
  // keys tried are linux-x86_64-appimage and then linux-x86_64.
  const std::vector<std::string> candidates = {
      platform.target + "-" + platform.arch + "-" + platform.bundle_kind,
      platform.target + "-" + platform.arch};
  for (const auto& key : candidates) {
    if (auto it = platforms.find(key); it != platforms.end()) return it->second;
  }
  // Lists the tried keys quoted and comma-separated, e.g. "linux-x86_64-appimage", "linux-x86_64".
  std::string listed;
  for (const auto& key : candidates) {
    listed += (listed.empty() ? "\"" : ", \"") + key + "\"";
  }
  return base::fail("None of the fallback platforms `[" + listed +
                    "]` were found in the response `platforms` object");
}

}  // namespace update
