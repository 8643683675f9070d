#include "config/embedded_context.h"

#include "config/maker_values.h"

namespace resources {
extern const std::string_view default_window_icon_rgba;
extern const std::string_view page_api_core_js;
extern const std::string_view page_api_deep_link_js;
extern const std::string_view page_api_log_js;
extern const std::string_view page_api_notification_js;
extern const std::string_view page_api_opener_js;
extern const std::string_view page_api_updater_js;
extern const std::string_view page_api_window_state_js;
}  // namespace resources

namespace config {
namespace {

constexpr int icon_side = 32;

base::Result<shell::Json> facility_settings() {
  shell::Json updater = {
      {"dialog", true},
      {"endpoints", shell::Json::array({std::string(maker_values.update_endpoint)})},
      {"pubkey", std::string(maker_values.update_pubkey)},
      {"windows", {{"installMode", "passive"}}},
  };
  if (!maker_values.extra_updater_settings.empty()) {
    auto extra = shell::Json::parse(maker_values.extra_updater_settings, nullptr, false);
    if (!extra.is_object()) return base::fail("the extra updater settings are not a JSON object");
    updater.update(extra);
  }
  return shell::Json{
      {"deepLink", {{"desktop", {{"schemes", shell::Json::array({"qorval"})}}}}},
      {"updater", std::move(updater)},
  };
}

shell::Icon default_window_icon() {
  const auto& rgba = resources::default_window_icon_rgba;
  return {icon_side, icon_side, std::vector<std::uint8_t>(rgba.begin(), rgba.end())};
}

}  // namespace

std::optional<shell::Json> EmbeddedSettings::facility_setting(std::string_view key) const {
  auto found = facility_settings.find(key);
  if (found == facility_settings.end()) return std::nullopt;
  return *found;
}

base::Result<EmbeddedContext> make_embedded_context() {
  EmbeddedContext context;
  EmbeddedSettings& settings = context.settings;
  settings.product_name = "QORVAL";
  settings.version = std::string(maker_values.version);
  settings.identifier = "com.qorval.app";

  auto dev_address = base::parse_url(maker_values.frontend_address);
  if (!dev_address) return base::fail("invalid development address: " + dev_address.error().message);
  settings.dev_address = std::move(*dev_address);
  auto frontend_address = base::parse_url(maker_values.frontend_address);
  if (!frontend_address) return base::fail("invalid front-end address: " + frontend_address.error().message);
  settings.frontend_address = std::move(*frontend_address);

  settings.inject_page_api = true;
  settings.freeze_prototypes = false;
  settings.isolation = Isolation::plain;
  settings.private_api = false;
  settings.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  auto facilities = facility_settings();
  if (!facilities) return std::unexpected(facilities.error());
  settings.facility_settings = std::move(*facilities);

  auto version = base::parse_version(maker_values.version);
  if (!version) return base::fail("invalid version: " + version.error().message);
  context.package = {"QORVAL", std::move(*version), "you", "A desktop application built on the Canopy window shell",
                     "app"};
  context.access_tables = make_access_tables();

  context.default_window_icon = default_window_icon();
  if (context.default_window_icon.rgba.size() != icon_side * icon_side * 4) {
    return base::fail("the default window icon is not 32×32 RGBA");
  }
  context.page_api_bundle = {resources::page_api_core_js,         resources::page_api_deep_link_js,
                             resources::page_api_log_js,          resources::page_api_notification_js,
                             resources::page_api_opener_js,       resources::page_api_updater_js,
                             resources::page_api_window_state_js};
  return context;
}

shell::AppContext shell_context(const EmbeddedContext& context) {
  return {context.package.name, context.package.version.to_string(), context.settings.identifier,
          context.default_window_icon, context.settings.facility_settings};
}

}  // namespace config
