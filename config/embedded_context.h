#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/semver.h"
#include "base/url.h"
#include "config/access_tables.h"
#include "shell/json.h"
#include "shell/records.h"

namespace config {

struct WindowDefinition {
  std::string label;
};

struct TrayDefinition {
  std::string icon_path;
};

struct LocalFileScheme {
  bool enabled = false;
  std::vector<std::string> allowed_paths;
};

enum class Isolation { plain, isolated };

struct EmbeddedSettings {
  std::string product_name;
  std::string version;
  std::string identifier;
  base::Url frontend_address;
  base::Url dev_address;  // development builds only; never read
  std::vector<WindowDefinition> window_definitions;
  bool inject_page_api = true;
  bool freeze_prototypes = false;
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  Isolation isolation = Isolation::plain;
  LocalFileScheme local_file_scheme;
  std::optional<TrayDefinition> tray_definition;
  bool private_api = false;
  std::vector<std::string> icons;
  shell::Json facility_settings = shell::Json::object();  // facility key -> settings

  // The facility's own settings entry, or nothing when it has none.
  [[nodiscard]] std::optional<shell::Json> facility_setting(std::string_view key) const;
};

struct PackageRecord {
  std::string name;
  base::Version version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct EmbeddedContext {
  EmbeddedSettings settings;
  PackageRecord package;
  shell::Icon default_window_icon;            // 32×32, 8-bit RGBA
  std::vector<std::string_view> page_api_bundle;  // in injection order
  std::map<std::string, std::vector<std::uint8_t>> embedded_page_files;  // empty: every page is remote
  AccessTables access_tables;
};

// Builds the complete configuration from the values compiled into this executable. Fails only
// when a maker's value given at build time does not parse.
[[nodiscard]] base::Result<EmbeddedContext> make_embedded_context();

// What the window shell needs to know of the configuration.
[[nodiscard]] shell::AppContext shell_context(const EmbeddedContext& context);

}  // namespace config
