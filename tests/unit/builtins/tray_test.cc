/*
 * Checks that a page can create, change and remove its own tray icon through the tray commands,
 * while the program's own tray icons stay out of its reach. The icon is built from image and menu
 * resources made first, and its options land on the fixture's recorded tray icon. A click on that
 * icon is delivered to the page's channel callback. Both remove_by_id and closing the resource
 * mark the icon removed and free its id.
 */
#include <gtest/gtest.h>

#include "bridge/bridge_state.h"
#include "tests/unit/builtins/builtins_fixture.h"

namespace builtins_test {
namespace {

using shell::Json;
using TrayCommands = BuiltinsFixture;

TEST_F(TrayCommands, PageTrayIconsLiveBesideTheProgramsOwn) {
  const Json image = call_json("plugin:image|new", R"({"width": 1, "height": 2, "rgba": [1,2,3,4,5,6,7,8]})");
  const Json menu = call_json("plugin:menu|new", R"({"kind": "Menu", "options": {"items": [{"text": "Mark read"}]}})");
  // The icon and menu fields take resources made above: the image rid as it is, and the menu as a
  // [rid, kind] pair.
  const Json tray = call_json("plugin:tray|new", R"({"options": {"id": "unread", "icon": )" + image.dump() +
                                                     R"(, "menu": [)" + menu[0].dump() + R"(, "Menu"])" +
                                                     R"(, "tooltip": "3 unread", "title": "Unread",
                                                      "iconAsTemplate": true, "tempDirPath": "/tmp/x",
                                                      "menuOnLeftClick": false}, "handler": "__CHANNEL__:12"})");
  ASSERT_TRUE(tray.is_array()) << tray.dump();
  EXPECT_EQ(tray[1], "unread");
  ASSERT_EQ(record->tray_icons.size(), 1u);
  auto& icon = *record->tray_icons[0];
  EXPECT_EQ(icon.options.tooltip, "3 unread");
  EXPECT_EQ(icon.options.title, "Unread");
  EXPECT_FALSE(icon.options.menu_on_left_click);
  ASSERT_TRUE(icon.options.icon);
  EXPECT_EQ(icon.options.icon->height, 2);
  ASSERT_TRUE(icon.options.menu);
  EXPECT_EQ(icon.options.menu->items().size(), 1u);

  EXPECT_EQ(call("plugin:tray|get_by_id", R"({"id": "unread"})"), tray[0].dump());
  EXPECT_EQ(call("plugin:tray|get_by_id", R"({"id": "nothing"})"), "null");
  // Ids are unique among live icons, so a second icon with the same id is refused.
  EXPECT_EQ(call_json("plugin:tray|new", R"({"options": {"id": "unread"}})"),
            "a tray icon with the id `unread` already exists");

  const std::string rid = "{\"rid\": " + tray[0].dump();
  EXPECT_EQ(call("plugin:tray|set_tooltip", rid + ", \"tooltip\": \"4 unread\"}"), "null");
  EXPECT_EQ(call("plugin:tray|set_visible", rid + ", \"visible\": false}"), "null");
  // Each setter answers null; a null icon or menu clears that option, and a later icon set
  // restores it.
  EXPECT_EQ(call("plugin:tray|set_icon", rid + ", \"icon\": null}"), "null");
  EXPECT_EQ(call("plugin:tray|set_menu", rid + ", \"menu\": null}"), "null");
  EXPECT_EQ(call("plugin:tray|set_icon_with_as_template", rid + ", \"icon\": " + image.dump() + ", \"asTemplate\": false}"), "null");
  EXPECT_EQ(call("plugin:tray|set_show_menu_on_left_click", rid + ", \"onLeft\": true}"), "null");
  EXPECT_EQ(call("plugin:tray|set_temp_dir_path", rid + ", \"path\": \"/tmp/y\"}"), "null");
  // A menu given with the wrong kind is refused and leaves the cleared menu as it was.
  EXPECT_EQ(call("plugin:tray|set_menu", rid + ", \"menu\": [" + menu[0].dump() + ", \"MenuItem\"]}"),
            "\"unexpected menu item kind\"");
  EXPECT_EQ(icon.options.tooltip, "4 unread");
  EXPECT_FALSE(icon.visible);
  EXPECT_FALSE(icon.options.menu);
  EXPECT_TRUE(icon.options.icon);
  EXPECT_TRUE(icon.options.menu_on_left_click);
  EXPECT_EQ(call("plugin:tray|set_title", "{\"rid\": 5, \"title\": \"x\"}"), "\"The resource id 5 is invalid.\"");

  // A click reaches the page's handler with the pointer's position.
  view->evaluated.clear();
  // Raises a click directly on the recorded icon's handler; after draining, the script sent to the
  // view must run callback 12 with the position and a Click type.
  icon.options.on_event({shell::TrayIconEvent::Kind::click, {640, 12}});
  drain();
  ASSERT_FALSE(view->evaluated.empty());
  const std::string& script = view->evaluated.back();
  EXPECT_NE(script.find("runCallback(12, "), std::string::npos) << script;
  EXPECT_NE(script.find("\"position\":{\"x\":640,\"y\":12}"), std::string::npos) << script;
  EXPECT_NE(script.find("\"type\":\"Click\""), std::string::npos) << script;

  EXPECT_EQ(call("plugin:tray|remove_by_id", R"({"id": "unread"})"), "null");
  EXPECT_TRUE(icon.removed);
  EXPECT_EQ(call("plugin:tray|get_by_id", R"({"id": "unread"})"), "null");
  // Removing an id that is no longer present still answers null.
  EXPECT_EQ(call("plugin:tray|remove_by_id", R"({"id": "unread"})"), "null");
  EXPECT_TRUE(record->trays.empty());  // the program's own icon is not the page's to remove

  // Closing the resource takes the icon away too; its id is free again.
  const Json second = call_json("plugin:tray|new", R"({"options": {"id": "unread"}})");
  ASSERT_TRUE(second.is_array()) << second.dump();
  EXPECT_EQ(call("plugin:resources|close", "{\"rid\": " + second[0].dump() + "}"), "null");
  EXPECT_TRUE(record->tray_icons.back()->removed);
  EXPECT_EQ(call("plugin:tray|get_by_id", R"({"id": "unread"})"), "null");
}

}  // namespace
}  // namespace builtins_test
