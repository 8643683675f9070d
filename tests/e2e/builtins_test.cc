// The page's "path", "image", "menu" and "tray" namespaces in the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "harness.h"

namespace e2e {
namespace {

// Fixture for the path, image, menu and tray tests. Unlike BridgeTest, start() takes launch
// options.
class BuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.set_page("/", page("<h1>Chat</h1>")); }

  // Options such as environment overrides are forwarded to the launched program.
  void start(AppProcess::Options options = {}) {
    app_ = std::make_unique<AppProcess>(std::move(options));
    ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
  }

  // Unlike the bridge fixture, this does not check for a page-side exception shape; it returns
  // null Json only when there is no answer.
  Json eval(const std::string& script) {
    auto value = server_.eval(script, 20s);
    EXPECT_TRUE(value) << "no answer from the page; stderr: " << app_->stderr_text();
    return value ? *value : Json();
  }

  PageServer server_{front_end_port};
  std::unique_ptr<AppProcess> app_;
};

TEST_F(BuiltinsTest, PathNamespaceResolvesFoldersAndPathTexts) {
  // An empty XDG_RUNTIME_DIR leaves no runtime folder, which gives the "unknown path" failure
  // below.
  start({.environment = {{"XDG_RUNTIME_DIR", ""}}});
  auto result = eval(R"(
    const path = window.__CANOPY__.path;
    const failed = async (promise) => { try { await promise; return null; } catch (e) { return e; } };
    return {
      appConfig: await path.appConfigDir(),
      home: await path.homeDir(),
      resolved: await path.resolve('/a', 'b', '../c'),
      joined: await path.join('x', 'y', '..', 'z.json'),
      base: await path.basename('/s/.window-state.json', '.json'),
      ext: await path.extname('/s/archive.tar.gz'),
      runtime: await failed(path.runtimeDir()),
      parent: await failed(path.dirname('/')),
      sep: path.sep(),
      absolute: await path.isAbsolute('/x'),
    };
  )");
  // The program runs with its own home folder, so every folder expectation is built from it.
  const std::string home = app_->home().string();
  EXPECT_EQ(result["appConfig"], home + "/.config/com.qorval.app");
  EXPECT_EQ(result["home"], home);
  // '/a' + 'b' + '../c' is /a/b/../c, which normalises to /a/c.
  EXPECT_EQ(result["resolved"], "/a/c");
  // x/y/../z.json collapses to x/z.json.
  EXPECT_EQ(result["joined"], "x/z.json");
  // Only the requested suffix is stripped, so the leading dot stays.
  EXPECT_EQ(result["base"], ".window-state");
  // Only the last extension is returned, without its dot.
  EXPECT_EQ(result["ext"], "gz");
  EXPECT_EQ(result["runtime"], "unknown path");
  // The root has no parent, so dirname fails instead of returning '/'.
  EXPECT_EQ(result["parent"], "path does not have a parent");
  EXPECT_EQ(result["sep"], "/");
  EXPECT_EQ(result["absolute"], true);
}

TEST_F(BuiltinsTest, ImageNamespaceHoldsRgbaImages) {
  start();
  // 4096 bytes is 32 × 32 pixels of 4 RGBA bytes, filled with i mod 251. After close, the image's
  // rid must no longer resolve.
  auto result = eval(R"(
    const {Image} = window.__CANOPY__.image;
    const pixels = new Uint8Array(4096).map((_, i) => i % 251);
    const image = await Image.new(pixels, 32, 32);
    const back = await image.rgba();
    let decoding = null;
    try { await Image.fromPath('/usr/share/icons/hicolor/48x48/apps/x.png'); } catch (e) { decoding = e; }
    const size = await image.size();
    await image.close();
    let closed = null;
    try { await image.size(); } catch (e) { closed = e; }
    return {size, same: back.length === 4096 && back.every((b, i) => b === i % 251), decoding,
            closed: closed === `The resource id ${image.rid} is invalid.`};
  )");
  EXPECT_EQ(result["size"], Json({{"width", 32}, {"height", 32}}));
  EXPECT_EQ(result["same"], true);
  // The test only requires the fromPath error to be a string that mentions image-png.
  EXPECT_TRUE(result["decoding"].is_string() && result["decoding"].get<std::string>().find("image-png") != std::string::npos)
      << result.dump();
  EXPECT_EQ(result["closed"], true);
}

// The StatusNotifierItem names the program has on the bus, in the order they were made.
std::vector<std::string> tray_names(pid_t pid) {
  // Only names carrying this process id are counted; the suffix after the last '-' is numeric.
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-";
  // This is the text output of the bus's ListNames call, in which each name is quoted.
  const std::string names = run_command({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"});
  std::vector<std::string> found;
  for (auto at = names.find(prefix); at != std::string::npos; at = names.find(prefix, at + 1)) {
    // Each name runs from the prefix to the next single quote.
    found.push_back(names.substr(at, names.find('\'', at) - at));
  }
  // The sort is numeric on the last suffix, so -2 comes before -10, where a text sort would put
  // -10 first.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(a.rfind('-') + 1)) < std::stoi(b.substr(b.rfind('-') + 1));
  });
  return found;
}

TEST_F(BuiltinsTest, PageTrayIconAppearsBesideTheProgramsAndGoesAgain) {
  start();
  // The program's own tray icon exists before the page makes one.
  ASSERT_FALSE(app_->tray_bus_name().empty());
  // The action handler both keeps the event and POSTs it to /__report, so the test process can
  // wait for it.
  auto made = eval(R"(
    const {Image} = window.__CANOPY__.image;
    const {TrayIcon} = window.__CANOPY__.tray;
    const icon = await Image.new(new Uint8Array(16 * 16 * 4).fill(200), 16, 16);
    window.trayEvents = [];
    const tray = await TrayIcon.new({id: 'unread', icon, tooltip: '2 unread', title: 'Unread',
                                     action: (event) => { window.trayEvents.push(event);
                                       fetch('/__report', {method: 'POST', body: JSON.stringify({name: 'tray', value: event})}); }});
    return {id: tray.id, found: (await TrayIcon.getById('unread')).rid === tray.rid};
  )");
  EXPECT_EQ(made, Json({{"id", "unread"}, {"found", true}}));
  std::vector<std::string> names;
  // This waits for two names, the program's and the page's. Sorted by suffix, names[1] is the
  // page's newer icon.
  ASSERT_TRUE(wait_until([&] { return (names = tray_names(app_->pid())).size() == 2; })) << names.size();
  const std::string introspection = run_command({"gdbus", "introspect", "--session", "--dest", names[1],
                                                 "--object-path", "/StatusNotifierItem"});
  EXPECT_NE(introspection.find("interface org.kde.StatusNotifierItem"), std::string::npos) << introspection;
  auto title = gdbus_call(names[1], "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                          {"org.kde.StatusNotifierItem", "Title"});
  ASSERT_TRUE(title);
  EXPECT_NE(title->find("Unread"), std::string::npos) << *title;

  // Activate with coordinates 31 and 7 must reach the page as a Click carrying that position.
  ASSERT_TRUE(gdbus_call(names[1], "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"31", "7"}));
  auto event = server_.wait_report("tray");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["type"], "Click");
  EXPECT_EQ((*event)["id"], "unread");
  EXPECT_EQ((*event)["position"], Json({{"x", 31}, {"y", 7}}));

  // After removal, getById resolves to null.
  EXPECT_EQ(eval("await window.__CANOPY__.tray.TrayIcon.removeById('unread'); "
                 "return await window.__CANOPY__.tray.TrayIcon.getById('unread');"),
            Json());
  ASSERT_TRUE(wait_until([&] { return tray_names(app_->pid()).size() == 1; }));
  // The one remaining name is the program's original icon.
  EXPECT_EQ(tray_names(app_->pid())[0], names[0]);
}

class MenuTest : public BuiltinsTest {
 protected:
  // Builds the menus in the page; every chosen item reports its id.
  void build_menus() {
    // The X window id is needed to aim the xdotool commands below.
    window_ = app_->window_id();
    ASSERT_FALSE(window_.empty());
    // The context menu mixes a made MenuItem, a separator, a plain object item and a check item.
    // The bar menu has a Chat submenu with one accelerated item. Each action reports the item's
    // id.
    auto built = eval(R"(
      const {Menu, MenuItem, Submenu, PredefinedMenuItem, CheckMenuItem} = window.__CANOPY__.menu;
      const report = (id) => fetch('/__report', {method: 'POST', body: JSON.stringify({name: 'chosen', value: id})});
      const reply = await MenuItem.new({id: 'reply', text: 'Reply', action: report});
      window.contextMenu = await Menu.new({items: [
        reply,
        await PredefinedMenuItem.new({item: 'Separator'}),
        {id: 'forward', text: 'Forward', action: report},
        await CheckMenuItem.new({id: 'pin', text: 'Pin', checked: false, action: report}),
      ]});
      window.barMenu = await Menu.new({items: [
        {text: '&Chat', items: [{id: 'ping', text: 'Ping', accelerator: 'CmdOrCtrl+Shift+P', action: report}]},
      ]});
      return (await window.contextMenu.items()).map((item) => item.kind);
    )");
    // The kinds show that the plain object was turned into a MenuItem.
    ASSERT_EQ(built, Json::array({"MenuItem", "Predefined", "MenuItem", "Check"}));
  }

  void keys(const std::vector<std::string>& chords) {
    // There are 150 ms between chords so the menus have time to react to each key.
    std::vector<std::string> argv{"xdotool", "key", "--delay", "150"};
    argv.insert(argv.end(), chords.begin(), chords.end());
    run_command(argv);
  }

  std::string window_;
};

TEST_F(MenuTest, ContextMenuAtThePointerDeliversTheChosenItemsId) {
  start();
  build_menus();
  // The window is activated and the pointer moved inside it, so popup() with no position opens
  // under the pointer.
  run_command({"xdotool", "windowactivate", "--sync", window_});
  run_command({"xdotool", "mousemove", "--window", window_, "300", "200"});
  EXPECT_EQ(eval("await window.contextMenu.popup(); return 1;"), Json(1));
  // The menu needs time to appear before keys are sent.
  std::this_thread::sleep_for(500ms);
  screenshot("context-menu");
  keys({"Down", "Down", "Return"});  // the separator is skipped
  auto chosen = server_.wait_report("chosen");
  ASSERT_TRUE(chosen) << app_->stderr_text();
  EXPECT_EQ(*chosen, "forward");

  // At a position in the window: the check item flips and reports.
  server_.clear();
  EXPECT_EQ(eval("await window.contextMenu.popup({x: 40, y: 40}); return 1;"), Json(1));
  std::this_thread::sleep_for(500ms);
  // Up from no selection lands on the last item, Pin.
  keys({"Up", "Return"});
  chosen = server_.wait_report("chosen");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "pin");
  // Choosing the check item flipped it to checked.
  EXPECT_EQ(eval("return await (await window.contextMenu.get('pin')).isChecked();"), Json(true));
}

TEST_F(MenuTest, WindowMenuBarSitsAboveThePageAndItsItemsReachThePage) {
  start();
  build_menus();
  // A menu bar takes height from the page, so a change in innerHeight shows that it is installed.
  const auto before = eval("return window.innerHeight;");
  EXPECT_EQ(eval("return await window.barMenu.setAsWindowMenu();"), Json());
  ASSERT_TRUE(wait_until([&] { return eval("return window.innerHeight;") != before; }, 5s));
  run_command({"xdotool", "windowactivate", "--sync", window_});
  std::this_thread::sleep_for(300ms);
  screenshot("window-menu");
  // F10 opens the bar, Down enters Chat, and Return picks Ping.
  keys({"F10", "Down", "Return"});
  auto chosen = server_.wait_report("chosen");
  ASSERT_TRUE(chosen) << app_->stderr_text();
  EXPECT_EQ(*chosen, "ping");

  server_.clear();
  // CmdOrCtrl+Shift+P is bound to ctrl+shift+p here and fires the same action.
  keys({"ctrl+shift+p"});
  chosen = server_.wait_report("chosen");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, "ping");
}

}  // namespace
}  // namespace e2e
