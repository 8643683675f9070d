// The page drives its window through the page API, in the real program on a private desktop with
// a window manager: the title bar's drag region, the window, web-view and app namespaces, the
// monitor records, and keys that reach the page before the menu shortcuts.
#include <gtest/gtest.h>

#include <thread>

#include "harness.h"

namespace e2e {
namespace {

// Object path of the tray's menu, used with the dbusmenu Event method.
constexpr const char* menu_path = "/MenuBar";

// A fixed 40-pixel bar marked as a drag region across the top, and below it a textarea that the
// key test types into.
const char* const title_bar =
    "<div id='bar' data-canopy-drag-region style='position:fixed;top:0;left:0;right:0;height:40px;"
    "background:#446'>QORVAL</div><textarea id='text' style='margin-top:60px'></textarea>";

class WindowCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.set_page("/", page(title_bar)); }

  void start(AppProcess::Options options = {}) {
    app_ = std::make_unique<AppProcess>(std::move(options));
    // An answer from the page means it has loaded and the bridge is up, so the window exists.
    ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
    window_ = app_->window_id();
    ASSERT_FALSE(window_.empty());
  }

  // Runs the script in the page with `W` bound to the current window and `api` to the page API.
  std::optional<Json> page_api(const std::string& script) {
    // The script runs as the body of an async function, so it can await and must return its
    // answer.
    return server_.eval("const api = window.__CANOPY__; const W = api.window.getCurrentWindow();\n" + script);
  }

  // The text of the error a page API call fails with, or "ok".
  std::string failure_of(const std::string& call) {
    // Returns "ok", the error turned to text, or "<no answer>" if the page did not reply.
    auto result = page_api("try { await " + call + "; return 'ok'; } catch (e) { return String(e); }");
    return result ? result->get<std::string>() : "<no answer>";
  }

  PageServer server_{front_end_port};
  std::unique_ptr<AppProcess> app_;
  std::string window_;
};

TEST_F(WindowCommandsTest, DraggingTheTitleBarMovesTheWindowAndADoubleClickTogglesMaximise) {
  start();
  const auto before = window_geometry(window_);
  ASSERT_TRUE(before);
  // 300 pixels in and 20 pixels down lands inside the 40-pixel drag bar.
  const int x = before->x + 300, y = before->y + 20;
  run_command({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  run_command({"xdotool", "mousedown", "1"});
  std::this_thread::sleep_for(400ms);  // the page asks for the move while the button is held
  // Ten steps of 15 and 10 pixels move the pointer by 150 and 100, so the window should end at
  // exactly before + (150, 100).
  for (int step = 1; step <= 10; ++step) {
    run_command({"xdotool", "mousemove", "--sync", std::to_string(x + 15 * step), std::to_string(y + 10 * step)});
    std::this_thread::sleep_for(30ms);
  }
  // A pause so the last motion is handled before the button is released.
  std::this_thread::sleep_for(200ms);
  run_command({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(wait_until([&] {
    auto now = window_geometry(window_);
    return now && now->x == before->x + 150 && now->y == before->y + 100;
  }, 5s)) << "window at " << window_geometry(window_)->x << "," << window_geometry(window_)->y << ", was at "
          << before->x << "," << before->y;
  // A drag must not leave the window maximised.
  EXPECT_EQ(page_api("return await W.isMaximized();"), Json(false));

  // A double click in the title bar maximises, a second one restores.
  const auto moved = window_geometry(window_);
  run_command({"xdotool", "mousemove", "--sync", std::to_string(moved->x + 300), std::to_string(moved->y + 20)});
  // Two clicks 80 ms apart count as one double click.
  run_command({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(wait_until([&] { return page_api("return await W.isMaximized();") == Json(true); }, 5s));
  // 1920 is the width of the test screen.
  EXPECT_TRUE(wait_until([&] { return window_geometry(window_)->width == 1920; }, 5s));
  screenshot("window-maximised-by-double-click");
  std::this_thread::sleep_for(600ms);  // past the double-click time, or the next two clicks count on
  // Absolute coordinates, because the window now spans the screen and 300,20 falls in its bar.
  run_command({"xdotool", "mousemove", "--sync", "300", "20"});
  run_command({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(wait_until([&] { return page_api("return await W.isMaximized();") == Json(false); }, 5s));
  // Back to the 1280-pixel first-run width.
  EXPECT_TRUE(wait_until([&] { return window_geometry(window_)->width == 1280; }, 5s));
}

TEST_F(WindowCommandsTest, ActionsAnswerOnceTheWindowShowsTheirEffect) {
  start();
  // Each action is followed at once by its query, without waiting between them.
  auto states = page_api(R"(
    const out = {};
    W.maximize(); out.maximized = await W.isMaximized();
    W.unmaximize(); out.unmaximized = await W.isMaximized();
    W.toggleMaximize(); out.toggled = await W.isMaximized();
    W.toggleMaximize(); out.toggledBack = await W.isMaximized();
    W.hide(); out.hidden = await W.isVisible();
    W.show(); out.shown = await W.isVisible();
    await W.setFocus(); out.focused = await W.isFocused();
    W.minimize(); out.minimized = await W.isMinimized();
    return out;
  )");
  ASSERT_TRUE(states);
  // Each query already shows its action's effect, so the actions answer only after the window has
  // changed.
  EXPECT_EQ(*states, Json::parse(R"({"maximized": true, "unmaximized": false, "toggled": true, "toggledBack": false,
                                     "hidden": false, "shown": true, "focused": true, "minimized": true})"));
  // The window manager also sees the window as minimised, not only the program.
  EXPECT_TRUE(window_is_minimized(window_));
  // A minimised window is not brought forward by set_focus.
  EXPECT_EQ(page_api("await W.setFocus(); return [await W.isMinimized(), await W.isFocused()];"),
            Json::parse("[true, false]"));

  // Restoring through the window manager; the page must see the change.
  run_command({"xdotool", "windowactivate", "--sync", window_});
  EXPECT_TRUE(wait_until([&] { return page_api("return await W.isMinimized();") == Json(false); }));

  // close hides the window; the process stays and the tray brings the same page back.
  EXPECT_EQ(page_api("await W.close(); return await W.isVisible();"), Json(false));
  EXPECT_TRUE(wait_until([&] { return !window_is_viewable(window_); }));
  EXPECT_TRUE(app_->running());
  // dbusmenu Event takes an item id, an event name, a variant of data and a timestamp; here item 1
  // is clicked.
  ASSERT_TRUE(gdbus_call(app_->tray_bus_name(), menu_path, "com.canonical.dbusmenu.Event",
                         {"1", "clicked", "<0>", "0"}));
  // The same window comes back; no new one is made.
  EXPECT_TRUE(wait_until([&] { return window_is_viewable(window_); }));
  EXPECT_EQ(page_api("return await W.isVisible();"), Json(true));
}

TEST_F(WindowCommandsTest, QueriesLabelsCapabilityAndTheAppNamespace) {
  start();
  auto answers = page_api(R"(
    const size = await W.innerSize();
    return {
      decorated: await W.isDecorated(), resizable: await W.isResizable(), maximizable: await W.isMaximizable(),
      minimizable: await W.isMinimizable(), closable: await W.isClosable(), enabled: await W.isEnabled(),
      onTop: await W.isAlwaysOnTop(), fullscreen: await W.isFullscreen(), title: await W.title(),
      theme: await W.theme(), scale: await W.scaleFactor(),
      innerSize: [size.width, size.height, size.type], webviewSize: await api.webview.getCurrentWebview().size(),
      windows: (await api.window.getAllWindows()).map((w) => w.label),
      webviews: (await api.webview.getAllWebviews()).map((w) => [w.windowLabel, w.label]),
      app: [await api.app.getName(), await api.app.getVersion(), await api.app.getIdentifier(),
            await api.app.getBundleType(), await api.app.getCanopyVersion(), await api.app.supportsMultipleWindows()],
    };
  )");
  ASSERT_TRUE(answers);
  // The window is undecorated. The inner size at scale 1 is 1280x800 physical pixels and equals
  // the web view's size. There is one window and one web view, both labelled "main". The bundle
  // type is null.
  EXPECT_EQ(*answers, Json::parse(R"({
    "decorated": false, "resizable": true, "maximizable": true, "minimizable": true, "closable": true,
    "enabled": true, "onTop": false, "fullscreen": false, "title": "QORVAL", "theme": "light", "scale": 1,
    "innerSize": [1280, 800, "Physical"], "webviewSize": {"type": "Physical", "width": 1280, "height": 800},
    "windows": ["main"], "webviews": [["main", "main"]],
    "app": ["QORVAL", "0.21.0", "com.qorval.app", null, "1.0.0", true]})"));

  const auto geometry = window_geometry(window_);
  ASSERT_TRUE(geometry);
  // The outer position must match where the X server puts the window.
  EXPECT_EQ(page_api("const p = await W.outerPosition(); return [p.x, p.y];"),
            Json::array({geometry->x, geometry->y}));

  // In turn: an unknown window label, a command the ACL refuses, an unknown command, and an
  // unknown web-view label.
  EXPECT_EQ(failure_of("new api.window.Window('other').title()"), "window not found");
  EXPECT_EQ(failure_of("W.setTitle('x')"), "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(failure_of("api.core.invoke('plugin:window|activity_name')"), "Command activity_name not found");
  EXPECT_EQ(failure_of("api.core.invoke('plugin:webview|webview_size', {label: 'other'})"), "webview not found");
}

TEST_F(WindowCommandsTest, MonitorRecordsMatchTheScreen) {
  start();
  // Puts the pointer at a known point for the cursorPosition check below.
  run_command({"xdotool", "mousemove", "--sync", "123", "45"});
  // 1919,1079 is the last pixel of the 1920x1080 screen, and 1920,5 is just past its right edge,
  // so "outside" must be null.
  auto monitors = page_api(R"(
    const strip = (m) => m && {name: m.name, size: [m.size.width, m.size.height], position: [m.position.x, m.position.y],
                               work: [m.workArea.position.x, m.workArea.position.y, m.workArea.size.width,
                                      m.workArea.size.height], scale: m.scaleFactor};
    const cursor = await api.window.cursorPosition();
    return {all: (await api.window.availableMonitors()).map(strip), primary: strip(await api.window.primaryMonitor()),
            current: strip(await W.currentMonitor()), at: strip(await api.window.monitorFromPoint(1919, 1079)),
            outside: await api.window.monitorFromPoint(1920, 5), cursor: [cursor.x, cursor.y]};
  )");
  ASSERT_TRUE(monitors);
  const Json& all = (*monitors)["all"];
  ASSERT_EQ(all.size(), 1u) << *monitors;
  const Json& screen = all[0];
  EXPECT_EQ(screen["size"], Json::parse("[1920, 1080]"));
  EXPECT_EQ(screen["position"], Json::parse("[0, 0]"));
  EXPECT_EQ(screen["scale"], 1);
  // A monitor name may be absent.
  EXPECT_TRUE(screen["name"].is_null() || screen["name"].is_string());
  // The work area lies within the monitor.
  const Json& work = screen["work"];
  // The work area may be smaller than the screen, for example to leave room for a panel, but must
  // lie inside it.
  EXPECT_GE(work[0].get<int>(), 0);
  EXPECT_LE(work[0].get<int>() + work[2].get<int>(), 1920);
  EXPECT_LE(work[1].get<int>() + work[3].get<int>(), 1080);
  EXPECT_EQ((*monitors)["primary"], screen);
  EXPECT_EQ((*monitors)["current"], screen);
  EXPECT_EQ((*monitors)["at"], screen);
  EXPECT_TRUE((*monitors)["outside"].is_null());
  EXPECT_EQ((*monitors)["cursor"], Json::parse("[123, 45]"));
}

TEST_F(WindowCommandsTest, SizesArePhysicalOnAScaleTwoDisplay) {
  // A screen large enough for the first-run size at scale 2.
  ExtraScreen screen("2600x1700");
  ASSERT_FALSE(screen.display().empty());
  // GDK_SCALE=2 sets the scale, and DISPLAY sends the program to the extra screen instead of the
  // default one.
  app_ = std::make_unique<AppProcess>(AppProcess::Options{.environment = {{"GDK_SCALE", "2"}, {"DISPLAY", screen.display()}}});
  ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
  auto answers = page_api(R"(
    const size = await W.innerSize();
    const monitor = await W.currentMonitor();
    return {size: [size.width, size.height], scale: await W.scaleFactor(),
            monitor: [monitor.size.width, monitor.size.height, monitor.scaleFactor]};
  )");
  ASSERT_TRUE(answers);
  // Sizes come back physical: 1280x800 logical times 2.
  EXPECT_EQ((*answers)["size"], Json::parse("[2560, 1600]"));
  EXPECT_EQ((*answers)["scale"], 2);
  EXPECT_EQ((*answers)["monitor"], Json::parse("[2600, 1700, 2]"));
}

TEST_F(WindowCommandsTest, KeysReachThePageBeforeTheMenuShortcuts) {
  start();
  // Records each Ctrl combination other than Control itself, and stops the default action only for
  // Ctrl+Z.
  ASSERT_TRUE(server_.eval(R"(
    window.seen = [];
    document.addEventListener('keydown', (e) => {
      if (!e.ctrlKey || e.key === 'Control') return;
      window.seen.push(e.key);
      if (e.key === 'z') e.preventDefault();
    });
    document.getElementById('text').focus();
    return true;
  )"));
  // The window must have focus for the typed keys to reach it.
  run_command({"xdotool", "windowactivate", "--sync", window_});
  run_command({"xdotool", "type", "--delay", "30", "abc"});
  // Waits for the typing to land first, so there is text an undo could remove.
  ASSERT_TRUE(wait_until([&] { return server_.eval("return document.getElementById('text').value;") == Json("abc"); }));
  // --clearmodifiers keeps any modifier already held from changing the key.
  run_command({"xdotool", "key", "--clearmodifiers", "ctrl+z"});
  EXPECT_TRUE(wait_until([&] { return server_.eval("return window.seen;") == Json::parse(R"(["z"])"); }));
  // Give a native undo every chance to happen before looking.
  std::this_thread::sleep_for(1s);
  // The page's preventDefault kept the undo from running, so the text is unchanged.
  EXPECT_EQ(server_.eval("return document.getElementById('text').value;"), Json("abc"));

  // Ctrl+Q is not taken by the page: it still quits.
  run_command({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
  EXPECT_EQ(app_->wait_exit(), 0);
}

TEST_F(WindowCommandsTest, AboutIsTheLastItemOfThePagesContextMenu) {
  start();
  const auto geometry = window_geometry(window_);
  ASSERT_TRUE(geometry);
  // The middle of the window is page content, so the right click opens the page's context menu.
  run_command({"xdotool", "mousemove", "--sync", std::to_string(geometry->x + 400), std::to_string(geometry->y + 300)});
  run_command({"xdotool", "click", "3"});
  std::this_thread::sleep_for(500ms);
  // With nothing selected, Up moves to the menu's last item, so Return then activates that item.
  run_command({"xdotool", "key", "Up"});
  run_command({"xdotool", "key", "Return"});
  std::string about;
  EXPECT_TRUE(wait_until([&] {
    // The anchors require the window title to be exactly "About QORVAL".
    about = run_command({"xdotool", "search", "--onlyvisible", "--name", "^About QORVAL$"});
    return !about.empty();
  }, 5s));
  screenshot("about-dialog");
}

}  // namespace
}  // namespace e2e
