#include "shell/gtk/sni_dbusmenu.h"

#include <algorithm>
#include <utility>

#include "shell/gtk/sni_handles.h"

namespace shell::gtk::sni {
namespace {

using Property = std::pair<const char*, VariantPtr>;

Property property(const char* name, GVariant* floating_value) {
  return {name, VariantPtr(g_variant_ref_sink(floating_value))};
}

std::optional<std::vector<Property>> properties_of(const std::vector<SniMenuEntry>& menu,
                                                   int item_id) {
  std::vector<Property> properties;
  if (item_id == kMenuRootId) {
    properties.push_back(property("children-display", g_variant_new_string("submenu")));
    return properties;
  }
  const auto index = menu_entry_index(menu, item_id);
  if (!index) return std::nullopt;
  const SniMenuEntry& entry = menu[*index];
  properties.push_back(property("type", g_variant_new_string("standard")));
  properties.push_back(
      property("label", g_variant_new_string(escape_menu_label(entry.label).c_str())));
  properties.push_back(property("enabled", g_variant_new_boolean(entry.enabled)));
  properties.push_back(property("visible", g_variant_new_boolean(TRUE)));
  return properties;
}

bool wanted(const std::vector<std::string>& names, const char* name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::optional<std::size_t> menu_entry_index(const std::vector<SniMenuEntry>& menu, int item_id) {
  if (item_id < 1 || static_cast<std::size_t>(item_id) > menu.size()) return std::nullopt;
  return static_cast<std::size_t>(item_id - 1);
}

std::string escape_menu_label(std::string_view label) {
  std::string escaped;
  escaped.reserve(label.size());
  for (const char c : label) {
    escaped += c;
    if (c == '_') escaped += '_';
  }
  return escaped;
}

GVariant* menu_item_properties(const std::vector<SniMenuEntry>& menu, int item_id,
                               const std::vector<std::string>& names) {
  const auto properties = properties_of(menu, item_id);
  if (!properties) return nullptr;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  for (const auto& [name, value] : *properties) {
    if (wanted(names, name)) g_variant_builder_add(&builder, "{sv}", name, value.get());
  }
  return g_variant_builder_end(&builder);
}

GVariant* menu_item_property(const std::vector<SniMenuEntry>& menu, int item_id,
                             const std::string& name) {
  const auto properties = properties_of(menu, item_id);
  if (!properties) return nullptr;
  for (const auto& [property_name, value] : *properties) {
    if (name == property_name) return g_variant_ref(value.get());
  }
  return nullptr;
}

GVariant* menu_layout_node(const std::vector<SniMenuEntry>& menu, int item_id, int depth,
                           const std::vector<std::string>& names) {
  GVariant* properties = menu_item_properties(menu, item_id, names);
  if (properties == nullptr) return nullptr;
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (item_id == kMenuRootId && depth != 0) {
    for (std::size_t i = 0; i < menu.size(); ++i) {
      GVariant* child = menu_layout_node(menu, static_cast<int>(i + 1), depth - 1, names);
      g_variant_builder_add(&children, "v", child);
    }
  }
  return g_variant_new("(i@a{sv}av)", item_id, properties, &children);
}

}  // namespace shell::gtk::sni
