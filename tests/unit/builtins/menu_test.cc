/*
 * Exercises the menu commands over the bridge. Each new object answers as a [rid, id] pair. Later
 * commands send that rid with the kind the caller expects, so a mismatch comes back as an error
 * string. Menus are built from nested options or from pairs of existing resources, then queried,
 * edited, installed as the app or window menu and popped up, with the effects checked on the
 * fixture's recorded state. The last test checks the conversion of accelerator text into GTK
 * syntax directly.
 */
#include <gtest/gtest.h>

#include "bridge/bridge_state.h"
#include "shell/menu_model.h"
#include "tests/unit/builtins/builtins_fixture.h"

namespace builtins_test {
namespace {

using shell::Json;

class MenuCommands : public BuiltinsFixture {
 protected:
  // [rid, id] of a new object.
  Json make(const std::string& kind, const Json& options, const std::string& extra = "") {
    // The extra text is spliced in after the options object, so it must begin with a comma, as a
    // handler field does.
    return call_json("plugin:menu|new",
                     "{\"kind\": \"" + kind + "\", \"options\": " + options.dump() + extra + "}");
  }
  // Only the pair's rid is sent; the kind comes from the caller, and more must also start with a
  // comma.
  std::string on(const Json& pair, const std::string& kind, const std::string& command, const std::string& more = "") {
    return call("plugin:menu|" + command,
                "{\"rid\": " + pair[0].dump() + ", \"kind\": \"" + kind + "\"" + more + "}");
  }
  // Reads the live node behind the pair's rid, so tests can inspect state, such as the GTK
  // accelerator, that no command returns.
  std::shared_ptr<shell::MenuNode> node(const Json& pair) {
    return bridge::bridge_state(*app).resources.webview("main")->get<shell::MenuNode>(pair[0].get<std::uint32_t>());
  }
};

TEST_F(MenuCommands, BuildsNestedMenusWithGeneratedIdsAndExistingItems) {
  const Json copy = make("Predefined", {{"item", "Copy"}});
  const Json quiet = make("Check", {{"id", "quiet"}, {"text", "&Quiet"}, {"checked", true}});
  ASSERT_TRUE(quiet.is_array()) << quiet.dump();
  EXPECT_EQ(quiet[1], "quiet");
  // Items can be given inline as options, including a nested submenu, or as [rid, kind] pairs of
  // objects made earlier; both forms become children.
  const Json menu = make("Menu", {{"items", Json::array({
                                                {{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}},
                                                {{"text", "More"}, {"items", Json::array({{{"id", "deep"}, {"text", "Deep"}}})}},
                                                Json::array({quiet[0], "Check"}),
                                                Json::array({copy[0], "Predefined"}),
                                            })}});
  ASSERT_TRUE(menu.is_array()) << menu.dump();
  EXPECT_FALSE(menu[1].get<std::string>().empty());

  const Json items = Json::parse(on(menu, "Menu", "items"));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0][1], "open");
  EXPECT_EQ(items[0][2], "MenuItem");
  EXPECT_EQ(items[1][2], "Submenu");
  // Listed items are [rid, id, kind] triples; the existing check item keeps its own rid.
  EXPECT_EQ(items[2], Json::array({quiet[0], "quiet", "Check"}));
  EXPECT_EQ(items[3][2], "Predefined");
  // The predefined Copy item brings its own text, mnemonic marker included, and a default
  // Control+C accelerator, which is checked two lines below.
  EXPECT_EQ(on(Json::array({items[3][0]}), "Predefined", "text"), "\"&Copy\"");
  EXPECT_EQ(node(items[0])->accelerator, "<Control>o");
  EXPECT_EQ(node(items[3])->accelerator, "<Control>c");

  // get also searches nested submenus: deep lives inside More, not directly in the menu.
  const Json deep = Json::parse(on(menu, "Menu", "get", ", \"id\": \"deep\""));
  EXPECT_EQ(deep[1], "deep");
  EXPECT_EQ(on(Json::array({deep[0]}), "MenuItem", "text"), "\"Deep\"");
  EXPECT_EQ(on(menu, "Menu", "get", ", \"id\": \"none\""), "null");

  // remove_at answers the removed item's triple; an out-of-range position such as 9 answers null
  // instead of an error.
  EXPECT_EQ(on(menu, "Menu", "remove_at", ", \"position\": 0"), Json::array({items[0][0], "open", "MenuItem"}).dump());
  EXPECT_EQ(on(menu, "Menu", "remove_at", ", \"position\": 9"), "null");
  // Removing the check item and inserting it at position 0 moves it to the front, as the next
  // listing confirms.
  EXPECT_EQ(on(menu, "Menu", "remove", ", \"item\": [" + quiet[0].dump() + ", \"Check\"]"), "null");
  EXPECT_EQ(on(menu, "Menu", "insert", ", \"items\": [[" + quiet[0].dump() + ", \"Check\"]], \"position\": 0"), "null");
  EXPECT_EQ(Json::parse(on(menu, "Menu", "items"))[0][1], "quiet");
}

TEST_F(MenuCommands, ItemPropertiesAndTheirHandler) {
  // The handler names channel 77; choosing the item later must run that channel's callback with
  // the item's id as the message.
  const Json item = call_json("plugin:menu|new", R"({"kind": "MenuItem", "options": {"id": "send", "text": "Send"},
                                                     "handler": "__CHANNEL__:77"})");
  ASSERT_TRUE(item.is_array()) << item.dump();
  EXPECT_EQ(on(item, "MenuItem", "set_text", ", \"text\": \"Send now\""), "null");
  EXPECT_EQ(on(item, "MenuItem", "text"), "\"Send now\"");
  EXPECT_EQ(on(item, "MenuItem", "set_enabled", ", \"enabled\": false"), "null");
  EXPECT_EQ(on(item, "MenuItem", "is_enabled"), "false");
  EXPECT_EQ(on(item, "MenuItem", "set_accelerator", ", \"accelerator\": \"Alt+Shift+F4\""), "null");
  EXPECT_EQ(node(item)->accelerator, "<Alt><Shift>F4");
  EXPECT_EQ(on(item, "MenuItem", "set_accelerator", ", \"accelerator\": \"Hyper+Q\""),
            "\"invalid accelerator `Hyper+Q`: unknown modifier `Hyper`\"");

  const Json check = make("Check", {{"text", "Mute"}});
  EXPECT_EQ(call("plugin:menu|set_checked", "{\"rid\": " + check[0].dump() + ", \"checked\": true}"), "null");
  EXPECT_EQ(call("plugin:menu|is_checked", "{\"rid\": " + check[0].dump() + "}"), "true");

  view->evaluated.clear();
  // Fires the choose handler directly with the item's own id, then drains so the queued script
  // reaches the view.
  node(item)->on_choose(node(item)->id());
  drain();
  ASSERT_FALSE(view->evaluated.empty());
  EXPECT_NE(view->evaluated.back().find("runCallback(77, {message: \"send\""), std::string::npos) << view->evaluated.back();
}

TEST_F(MenuCommands, WrongKindsCyclesAndUnknownIdsAreErrors) {
  const Json item = make("MenuItem", {{"text", "A"}});
  const Json menu = make("Menu", Json::object());
  const Json sub = make("Submenu", {{"text", "S"}});
  const Json other = make("Submenu", {{"text", "T"}});
  const std::string wrong = "\"unexpected menu item kind\"";
  EXPECT_EQ(on(item, "Submenu", "text"), wrong);  // the rid is a MenuItem
  EXPECT_EQ(on(menu, "Menu", "text"), wrong);
  // Kind-specific commands check the stored node: a plain item has no children, check state or
  // icon, a Menu has no text, and a Menu cannot be nested inside a menu.
  EXPECT_EQ(on(item, "MenuItem", "append", ", \"items\": [" + sub.dump() + "]"), wrong);
  EXPECT_EQ(on(item, "MenuItem", "is_checked"), wrong);
  EXPECT_EQ(on(item, "MenuItem", "set_icon", ", \"icon\": null"), wrong);
  EXPECT_EQ(on(menu, "Menu", "append", ", \"items\": [[" + menu[0].dump() + ", \"Menu\"]]"), wrong);

  const auto append = [&](const Json& to, const Json& what) {
    return on(to, "Submenu", "append", ", \"items\": [[" + what[0].dump() + ", \"Submenu\"]]");
  };
  // A submenu is refused inside itself, whether directly or through a submenu it contains; once
  // other sits in sub, appending sub to other would close a cycle.
  EXPECT_EQ(append(sub, sub), "\"a submenu cannot be placed inside itself\"");
  EXPECT_EQ(append(sub, other), "null");
  EXPECT_EQ(append(other, sub), "\"a submenu cannot be placed inside itself\"");
  // A submenu has one parent at a time, so it must be removed from sub before the menu accepts it.
  EXPECT_EQ(on(menu, "Menu", "append", ", \"items\": [[" + other[0].dump() + ", \"Submenu\"]]"),
            "\"the submenu `" + other[1].get<std::string>() + "` already belongs to a menu\"");
  EXPECT_EQ(on(sub, "Submenu", "remove", ", \"item\": [" + other[0].dump() + ", \"Submenu\"]"), "null");
  EXPECT_EQ(on(menu, "Menu", "append", ", \"items\": [[" + other[0].dump() + ", \"Submenu\"]]"), "null");

  EXPECT_EQ(call("plugin:menu|text", "{\"rid\": 1, \"kind\": \"MenuItem\"}"), "\"The resource id 1 is invalid.\"");
  EXPECT_TRUE(call("plugin:menu|new", R"({"kind": "Bogus", "options": {}})")
                  .starts_with("\"invalid args `kind` for command `new`: unknown variant `Bogus`"));
  // Option errors come back as plain strings, so comparing the Json with a string checks the error
  // text.
  EXPECT_EQ(make("Predefined", {{"item", "Teleport"}}), "unknown predefined menu item `Teleport`");
  EXPECT_EQ(make("MenuItem", {{"text", "x"}, {"accelerator", "Ctrl+"}}), "invalid accelerator `Ctrl+`: no key");
}

TEST_F(MenuCommands, DefaultMenuAppMenuWindowMenuAndPopup) {
  const Json fallback = call_json("plugin:menu|create_default");
  ASSERT_TRUE(fallback.is_array()) << fallback.dump();
  const Json submenus = Json::parse(on(fallback, "Menu", "items"));
  ASSERT_EQ(submenus.size(), 6u);
  std::vector<std::string> titles;
  for (const auto& submenu : submenus) titles.push_back(Json::parse(on(submenu, "Submenu", "text")).get<std::string>());
  EXPECT_EQ(titles, (std::vector<std::string>{"QORVAL", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(submenus[4][1], "__CANOPY_WINDOW_MENU__");
  EXPECT_EQ(submenus[5][1], "__CANOPY_HELP_MENU__");

  const Json mine = make("Menu", {{"items", Json::array({{{"text", "Go"}, {"accelerator", "F5"}}})}});
  // Installing an app menu answers the menu it replaced as a [rid, id] pair, here the default one.
  const Json previous = call_json("plugin:menu|set_as_app_menu", "{\"rid\": " + mine[0].dump() + "}");
  ASSERT_TRUE(previous.is_array()) << previous.dump();  // the default menu, now a resource of the page
  EXPECT_EQ(Json::parse(on(previous, "Menu", "items")).size(), 6u);
  EXPECT_EQ(record->app_menu_tree, node(mine));

  EXPECT_EQ(call("plugin:menu|set_as_window_menu", "{\"rid\": " + mine[0].dump() + "}"), "null");
  EXPECT_EQ(record->window_menus["main"], node(mine));
  // Replacing a window menu answers the previous menu's pair; a Submenu rid is refused, because
  // only a Menu can serve as a window menu.
  EXPECT_EQ(call("plugin:menu|set_as_window_menu", "{\"rid\": " + fallback[0].dump() + "}"),
            Json::array({mine[0], mine[1]}).dump());
  EXPECT_EQ(call("plugin:menu|set_as_window_menu", "{\"rid\": " + submenus[1][0].dump() + "}"),
            "\"unexpected menu item kind\"");

  // A popup records its window and an optional logical position; without at, the position stays
  // empty, and an unknown window label is an error.
  EXPECT_EQ(on(mine, "Menu", "popup", ", \"at\": {\"Logical\": {\"x\": 10, \"y\": 20.5}}"), "null");
  EXPECT_EQ(on(mine, "Menu", "popup"), "null");
  ASSERT_EQ(record->popups.size(), 2u);
  EXPECT_EQ(record->popups[0].window, "main");
  ASSERT_TRUE(record->popups[0].at);
  EXPECT_EQ(record->popups[0].at->y, 20.5);
  EXPECT_FALSE(record->popups[1].at);
  EXPECT_EQ(on(mine, "Menu", "popup", ", \"window\": \"other\""), "\"window not found\"");

  // The default menu is the main window's menu by now, so changing one of its submenus must raise
  // the recorded change count.
  const int changes = record->menu_changes;
  EXPECT_EQ(on(submenus[2], "Submenu", "set_enabled", ", \"enabled\": false"), "null");
  EXPECT_GT(record->menu_changes, changes);
}

// CmdOrCtrl and CommandOrControl become Control and Option becomes Alt. Named keys such as Plus,
// comma and Space become GTK key names, and KeyZ or Digit1 lose their prefix.
TEST(Accelerators, PageSyntaxBecomesGtkSyntax) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+S", "<Control><Shift>s"}, {"CommandOrControl+Q", "<Control>q"}, {"Alt+F4", "<Alt>F4"},
      {"F11", "F11"},  {"Ctrl+Plus", "<Control>plus"}, {"Ctrl++", "<Control>plus"}, {"Super+Space", "<Super>space"},
      {"Shift+ArrowUp", "<Shift>Up"}, {"Ctrl+KeyZ", "<Control>z"}, {"Ctrl+Digit1", "<Control>1"}, {"Option+,", "<Alt>comma"},
  };
  for (const auto& [page, gtk] : cases) {
    auto parsed = shell::gtk_accelerator(page);
    ASSERT_TRUE(parsed) << page << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, gtk) << page;
  }
  // Empty text, a trailing plus with no key, an unknown function key, an unknown key name and an
  // unknown modifier all fail.
  for (const char* bad : {"", "Ctrl+", "Ctrl+F99", "Ctrl+Nope", "Foo+A"}) EXPECT_FALSE(shell::gtk_accelerator(bad)) << bad;
}

}  // namespace
}  // namespace builtins_test
