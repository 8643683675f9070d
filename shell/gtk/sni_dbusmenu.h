#pragma once

// The tray menu in com.canonical.dbusmenu form: a root (id 0) holding the entries, numbered depth first.

#include <gio/gio.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/sni_tray.h"

namespace shell::gtk::sni {

inline constexpr int kMenuRootId = 0;

// The entry numbered item_id (depth first, from 1); null for the root and unknown ids.
[[nodiscard]] const SniMenuEntry* menu_entry(const std::vector<SniMenuEntry>& menu, int item_id);
// How many entries the menu holds, at every depth.
[[nodiscard]] int menu_entry_count(const std::vector<SniMenuEntry>& menu);

// dbusmenu reads '_' as a mnemonic mark; doubling it shows the label as written.
[[nodiscard]] std::string escape_menu_label(std::string_view label);

// The node (ia{sv}av) for item_id with children down to depth (-1: all); nullptr for an unknown id.
// An empty name list asks for every property. The result is a floating reference.
[[nodiscard]] GVariant* menu_layout_node(const std::vector<SniMenuEntry>& menu, int item_id,
                                         int depth, const std::vector<std::string>& names);

// The properties a{sv} of item_id; nullptr for an unknown id. Floating reference.
[[nodiscard]] GVariant* menu_item_properties(const std::vector<SniMenuEntry>& menu, int item_id,
                                             const std::vector<std::string>& names);

// One property of item_id; nullptr when the item or the property does not exist. Full reference.
[[nodiscard]] GVariant* menu_item_property(const std::vector<SniMenuEntry>& menu, int item_id,
                                           const std::string& name);

}  // namespace shell::gtk::sni
