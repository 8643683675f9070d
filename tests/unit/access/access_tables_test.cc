#include "config/access_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace {

TEST(AccessTables, GrantsExactlyTheFacilityCommandsOfEachGroup) {
  const config::AccessTables tables = config::make_access_tables();

  std::map<std::string, int> per_group;
  for (const auto& [key, grants] : tables.allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    EXPECT_EQ(key.find('|', bar + 1), std::string::npos) << key;
    ++per_group[key.substr(7, bar - 7)];
  }
  const std::map<std::string, int> expected = {
      {"app", 8},          {"event", 4},   {"image", 5},     {"menu", 22},     {"path", 8},
      {"resources", 1},    {"tray", 12},   {"webview", 4},   {"window", 37},   {"deep-link", 1},
      {"notification", 16}, {"opener", 2}, {"updater", 4},   {"window-state", 3}};
  EXPECT_EQ(per_group, expected);
  EXPECT_EQ(tables.allowed.size(), 127u);
}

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
  const std::vector<shell::Json> urls = {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}},
                                         {{"url", "https://*"}}};
  EXPECT_EQ(opener.allow, urls);
  EXPECT_TRUE(opener.deny.empty());
}

TEST(AccessTables, CopiesStayUsable) {
  config::AccessTables original = config::make_access_tables();
  std::lock_guard held(original.lock.mutex());
  config::AccessTables copy = original;  // gets its own, unlocked mutex
  std::unique_lock lock(copy.lock.mutex(), std::try_to_lock);
  EXPECT_TRUE(lock.owns_lock());
  EXPECT_EQ(copy.allowed.size(), original.allowed.size());
}

}  // namespace
