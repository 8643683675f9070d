/*
 * Turns the JSON "updater" section into UpdaterSettings. Endpoints are parsed as URLs, the public
 * key is required text, and three insecure-transport switches are read through read_switch, which
 * accepts either spelling of each. The https rule is checked last, because the insecure-transport
 * switch decides whether it applies.
 */
#include "update/settings.h"

#include "update/json_fields.h"

namespace update {
namespace {

// A boolean switch that may be spelt in camelCase or with hyphens; absent means off.
base::Result<bool> read_switch(const nlohmann::json& section, std::string_view name,
                               std::string_view alias) {
  // Having both spellings is an error even when they agree. For example,
  // `dangerousAcceptInvalidCerts` and `dangerous-accept-invalid-certs` both set to true fail with
  // duplicate field `dangerousAcceptInvalidCerts`.
  const bool has_name = section.contains(name), has_alias = section.contains(alias);
  if (has_name && has_alias) return base::fail("duplicate field `" + std::string(name) + "`");
  if (!has_name && !has_alias) return false;
  return json_fields::as_bool(section.at(has_name ? name : alias));
}

}  // namespace

base::Result<UpdaterSettings> read_updater_settings(const nlohmann::json& section) {
  if (auto ok = json_fields::expect_object(section, "struct UpdaterSettings"); !ok) {
    return std::unexpected(ok.error());
  }
  UpdaterSettings settings;

  // A missing "endpoints" key leaves the list empty. Any non-string entry or unparsable URL fails
  // the whole section.
  if (const auto* endpoints = json_fields::optional(section, "endpoints")) {
    if (!endpoints->is_array()) {
      return base::fail("invalid type: " + json_fields::type_name(*endpoints) + ", expected a sequence");
    }
    for (const auto& entry : *endpoints) {
      auto text = json_fields::as_string(entry);
      if (!text) return std::unexpected(text.error());
      auto url = base::parse_url(*text);
      if (!url) return std::unexpected(url.error());
      settings.endpoints.push_back(std::move(*url));
    }
  }

  auto pubkey = json_fields::required(section, "pubkey");
  if (!pubkey) return std::unexpected(pubkey.error());
  auto pubkey_text = json_fields::as_string(**pubkey);
  if (!pubkey_text) return std::unexpected(pubkey_text.error());
  settings.pubkey = std::move(*pubkey_text);

  auto insecure = read_switch(section, "dangerousInsecureTransportProtocol",
                              "dangerous-insecure-transport-protocol");
  auto invalid_certs =
      read_switch(section, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs");
  auto invalid_hostnames = read_switch(section, "dangerousAcceptInvalidHostnames",
                                       "dangerous-accept-invalid-hostnames");
  // All three switches are read before any is checked, so the error returned is the first failing
  // one in this order.
  for (const auto* result : {&insecure, &invalid_certs, &invalid_hostnames}) {
    if (!*result) return std::unexpected(result->error());
  }
  settings.dangerous_insecure_transport = *insecure;
  settings.dangerous_accept_invalid_certs = *invalid_certs;
  settings.dangerous_accept_invalid_hostnames = *invalid_hostnames;

  if (!settings.dangerous_insecure_transport) {
    for (const auto& endpoint : settings.endpoints) {
      if (endpoint.scheme != "https") {
        return base::fail(
            "The configured updater endpoint must use a secure protocol like `https`.");
      }
    }
  }
  return settings;
}

}  // namespace update
