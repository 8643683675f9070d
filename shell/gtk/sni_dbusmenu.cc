/*
 * Answers com.canonical.dbusmenu queries about a nested SniMenuEntry list: the property dictionary
 * of one item, a single property, and the layout tree below an item. Entries store no ids; the
 * root is 0 and entries are numbered 1, 2, … in depth-first order, so menu_entry recounts the tree
 * on every lookup and layout_of gives each child the id that follows its previous sibling's whole
 * subtree. properties_of is the one source of property values for all three answers.
 */
#include "shell/gtk/sni_dbusmenu.h"

#include <algorithm>
#include <utility>

#include "shell/gtk/sni_handles.h"

namespace shell::gtk::sni {
namespace {

using Property = std::pair<const char*, VariantPtr>;

// Sinks the floating value so the returned pair owns a full reference, released when the property
// list is destroyed.
Property property(const char* name, GVariant* floating_value) {
  return {name, VariantPtr(g_variant_ref_sink(floating_value))};
}

std::optional<std::vector<Property>> properties_of(const std::vector<SniMenuEntry>& menu,
                                                   int item_id) {
  std::vector<Property> properties;
  // The root has no entry of its own; it only reports that it holds a submenu.
  if (item_id == kMenuRootId) {
    properties.push_back(property("children-display", g_variant_new_string("submenu")));
    return properties;
  }
  const SniMenuEntry* entry = menu_entry(menu, item_id);
  if (entry == nullptr) return std::nullopt;
  const bool separator = entry->kind == SniMenuEntry::Kind::separator;
  properties.push_back(property("type", g_variant_new_string(separator ? "separator" : "standard")));
  if (!separator) {
    properties.push_back(
        property("label", g_variant_new_string(escape_menu_label(entry->label).c_str())));
  }
  properties.push_back(property("enabled", g_variant_new_boolean(entry->enabled)));
  properties.push_back(property("visible", g_variant_new_boolean(TRUE)));
  if (entry->kind == SniMenuEntry::Kind::check) {
    properties.push_back(property("toggle-type", g_variant_new_string("checkmark")));
    properties.push_back(property("toggle-state", g_variant_new_int32(entry->checked ? 1 : 0)));
  }
  // An entry flagged as a submenu shows as one even when it has no children.
  if (entry->submenu || !entry->children.empty()) {
    properties.push_back(property("children-display", g_variant_new_string("submenu")));
  }
  return properties;
}

// Finds item_id below `entries`, whose first entry is numbered `next`; advances `next` past them.
const SniMenuEntry* find_numbered(const std::vector<SniMenuEntry>& entries, int item_id, int& next) {
  for (const SniMenuEntry& entry : entries) {
    // Pre-order count: for [A{B, C}, D], A is 1, B is 2, C is 3 and D is 4; a miss still advances
    // next past the whole subtree.
    if (next++ == item_id) return &entry;
    if (const SniMenuEntry* found = find_numbered(entry.children, item_id, next)) return found;
  }
  return nullptr;
}

int count_entries(const std::vector<SniMenuEntry>& entries) {
  int count = 0;
  for (const SniMenuEntry& entry : entries) count += 1 + count_entries(entry.children);
  return count;
}

bool wanted(const std::vector<std::string>& names, const char* name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const SniMenuEntry* menu_entry(const std::vector<SniMenuEntry>& menu, int item_id) {
  if (item_id < 1) return nullptr;
  int next = 1;
  return find_numbered(menu, item_id, next);
}

int menu_entry_count(const std::vector<SniMenuEntry>& menu) { return count_entries(menu); }

std::string escape_menu_label(std::string_view label) {
  std::string escaped;
  escaped.reserve(label.size());
  // Each underscore is doubled: "Save_As" becomes "Save__As".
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
  // Properties keep the order properties_of gives them; requested names it never produces are
  // ignored.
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
    // The list's reference is dropped on return, so a new one is taken for the caller.
    if (name == property_name) return g_variant_ref(value.get());
  }
  return nullptr;
}

namespace {

// The node of `entry` numbered `id`; its children follow it in the numbering.
GVariant* layout_of(const std::vector<SniMenuEntry>& menu, const std::vector<SniMenuEntry>& children, int id,
                    int depth, const std::vector<std::string>& names) {
  GVariant* properties = menu_item_properties(menu, id, names);
  GVariantBuilder nodes;
  g_variant_builder_init(&nodes, G_VARIANT_TYPE("av"));
  // A negative depth never reaches 0 by decrementing, so -1 descends through the whole tree, while
  // depth 0 gives an empty child list.
  if (depth != 0) {
    int child_id = id + 1;
    for (const SniMenuEntry& child : children) {
      g_variant_builder_add(&nodes, "v", layout_of(menu, child.children, child_id, depth - 1, names));
      // Skips the child's own id and all its descendants: in [A{B, C}, D] under the root, A is 1
      // and its sibling D is 1 + 1 + 2 = 4.
      child_id += 1 + count_entries(child.children);
    }
  }
  // The floating properties dict and the builder's contents are consumed by the new tuple.
  return g_variant_new("(i@a{sv}av)", id, properties, &nodes);
}

}  // namespace

GVariant* menu_layout_node(const std::vector<SniMenuEntry>& menu, int item_id, int depth,
                           const std::vector<std::string>& names) {
  // The root's children are the top-level entries themselves.
  if (item_id == kMenuRootId) return layout_of(menu, menu, kMenuRootId, depth, names);
  const SniMenuEntry* entry = menu_entry(menu, item_id);
  if (entry == nullptr) return nullptr;
  return layout_of(menu, entry->children, item_id, depth, names);
}

}  // namespace shell::gtk::sni
