/*
 * Builds the access tables at start-up. Each command in granted_commands becomes a key
 * "plugin:<group>|<command>" with one grant for own pages in windows labelled "main". The denied
 * table and the command scopes stay empty, and has_program_manifest stays false, so program
 * commands from own pages need no grant. The opener group gets a global scope that allows each
 * default URL pattern.
 */
#include "config/access_tables.h"

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace config {
namespace {

// Holds one group's command names; make_access_tables joins each name with the group to form a
// key.
struct GroupCommands {
  std::string_view group;
  std::vector<std::string_view> commands;
};

// Every command that the program's capability grants, by group. The built-in groups keep their
// default sets; the window group adds the title-bar controls; the facilities keep their defaults.
const GroupCommands granted_commands[] = {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
             "supports_multiple_windows", "canopy_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"resources", {"close"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position",
                "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
                "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
                "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
                "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
                "scale_factor", "scene_identifier", "set_focus", "show", "start_dragging", "theme", "title",
                "toggle_maximize", "unmaximize"}},
    {"deep-link", {"get_current"}},
    {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                      "register_action_types", "register_listener", "remove_active", "request_permission",
                      "show"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"window-state", {"filename", "restore_state", "save_window_state"}},
};

// The opener may open these URLs without a further check.
constexpr std::string_view opener_default_urls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

base::Glob literal_pattern(std::string_view pattern) {
  auto glob = base::Glob::compile(pattern);
  // A pattern that fails to compile ends the program at start-up.
  if (!glob) std::abort();  // the patterns are fixed literals
  return std::move(*glob);
}

}  // namespace

AccessTables make_access_tables() {
  AccessTables tables;
  // Compiled once and copied into every grant; it is matched as a glob against the caller's window
  // label.
  const base::Glob main_window = literal_pattern(main_window_label);
  for (const auto& [group, commands] : granted_commands) {
    for (std::string_view command : commands) {
      // For example, group "window" with command "close" gives "plugin:window|close", which
      // check_access treats as a facility command because of its prefix.
      std::string key = "plugin:" + std::string(group) + "|" + std::string(command);
      // Assignment replaces any earlier entry, so a name listed twice in a group still has one
      // grant. That grant has no foreign pattern, so it covers only own pages; it also has no
      // web-view patterns and no scope_id.
      tables.allowed[std::move(key)] = {Grant{.window_patterns = {main_window}}};
    }
  }

  Scope opener;
  // Each default URL becomes an allow entry of the form {"url": pattern}; the deny list stays
  // empty.
  for (std::string_view url : opener_default_urls) opener.allow.push_back(shell::Json{{"url", url}});
  tables.global_scopes.emplace("opener", std::move(opener));
  return tables;
}

}  // namespace config
