/*
 * Pins the default tables that make_access_tables builds: the exact set of granted plugin keys,
 * the shape of every grant, and which parts the tables leave empty. Together with the gate tests,
 * this fixes what a page may call by default. A last test expects a copy to get a mutex of its
 * own, so holding the original's lock does not block the copy.
 */
#include "config/access_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// The granted keys, spelt out one by one: a misspelt or missing key in the tables fails here.
TEST(AccessTables, GrantsExactlyTheFacilityCommandsOfEachGroup) {
  // Keys are formed as plugin:group|command, e.g. window and minimize give plugin:window|minimize.
  const std::map<std::string, std::vector<std::string>> granted = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               "supports_multiple_windows", "canopy_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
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
  std::set<std::string> expected;
  for (const auto& [group, commands] : granted) {
    for (const auto& command : commands) expected.insert("plugin:" + group + "|" + command);
  }
  // The groups hold 8+4+5+22+8+1+12+4+37+1+16+2+4+3 = 127 commands. Because the entries go into a
  // set, a duplicated entry in the list would leave fewer than 127 and fail here.
  ASSERT_EQ(expected.size(), 127u);

  const config::AccessTables tables = config::make_access_tables();
  std::set<std::string> keys;
  // Comparing whole sets catches both an extra key in the tables and a missing one.
  for (const auto& [key, grants] : tables.allowed) keys.insert(key);
  EXPECT_EQ(keys, expected);
}

// Each key has exactly one grant: own pages only, the window named "main" only, no web view
// pattern and no scope.
TEST(AccessTables, EveryGrantIsForOwnPagesOfTheMainWindow) {
  const config::AccessTables tables = config::make_access_tables();
  for (const auto& [key, grants] : tables.allowed) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const config::Grant& grant = grants.front();
    EXPECT_FALSE(grant.foreign_url_pattern.has_value()) << key;
    ASSERT_EQ(grant.window_patterns.size(), 1u) << key;
    EXPECT_EQ(grant.window_patterns.front().pattern(), "main") << key;
    EXPECT_TRUE(grant.webview_patterns.empty()) << key;
    EXPECT_FALSE(grant.scope_id.has_value()) << key;
  }
}

// With no program manifest and no program keys, the gate cases show program commands passing from
// own pages without any grant.
TEST(AccessTables, HoldsNoProgramCommandsNothingDeniedAndOnlyTheOpenerScope) {
  const config::AccessTables tables = config::make_access_tables();
  for (const char* command : {"quit_app", "get_pending_update", "install_update"}) {
    EXPECT_FALSE(tables.allowed.contains(command)) << command;
  }
  EXPECT_FALSE(tables.has_program_manifest);
  EXPECT_TRUE(tables.denied.empty());
  EXPECT_TRUE(tables.command_scopes.empty());

  ASSERT_EQ(tables.global_scopes.size(), 1u);
  const config::Scope& opener = tables.global_scopes.at("opener");
  // These are the opener's allowed URL patterns, in order; the gate test reads the fourth one.
  const std::vector<shell::Json> urls = {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}},
                                         {{"url", "https://*"}}};
  EXPECT_EQ(opener.allow, urls);
  EXPECT_TRUE(opener.deny.empty());
}

// The original stays locked for the whole test. try_to_lock on the copy still succeeds, so the
// copy does not share the original's lock state.
TEST(AccessTables, CopiesStayUsable) {
  config::AccessTables original = config::make_access_tables();
  std::lock_guard held(original.lock.mutex());
  config::AccessTables copy = original;  // gets its own, unlocked mutex
  std::unique_lock lock(copy.lock.mutex(), std::try_to_lock);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_EQ(copy.allowed.size(), original.allowed.size());
}

}  // namespace
