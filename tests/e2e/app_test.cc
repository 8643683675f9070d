// The main window, the offline overlay, hiding on close, the tray and the menu shortcuts, in the
// real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "harness.h"

namespace e2e {
namespace {

// D-Bus object paths of the tray's StatusNotifierItem and of its dbusmenu, on the tray's bus name.
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Input 'a' starts with text and 'b' is empty, for the edit shortcut test.
    server_.set_page("/", page("<h1>Chat</h1><input id='a' value='hello world'><input id='b'>"));
  }

  // Starts the program and waits until its page is driven by the test.
  void start() {
    app_ = std::make_unique<AppProcess>();
    // This eval only succeeds once the program's page has connected to the test server. The 20 s
    // limit covers start-up, and the program's stderr is printed on failure.
    ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
    window_ = app_->window_id();
    ASSERT_FALSE(window_.empty());
  }

  // The arguments are the item id, the event name, a variant payload and a timestamp. The tests
  // below use item 1 for "Open" and 2 for "Quit".
  void click_tray_menu(int item) {
    ASSERT_TRUE(gdbus_call(app_->tray_bus_name(), menu_path, "com.canonical.dbusmenu.Event",
                           {std::to_string(item), "clicked", "<0>", "0"}));
  }

  // Activating with --sync first sends the chord to this window. --clearmodifiers keeps held
  // modifiers from mixing into it.
  void keys(const std::string& chord) {
    run_command({"xdotool", "windowactivate", "--sync", window_});
    run_command({"xdotool", "key", "--clearmodifiers", chord});
  }

  PageServer server_{front_end_port};
  std::unique_ptr<AppProcess> app_;
  std::string window_;
};

TEST_F(AppTest, ShowsTheChatPageInABorderlessCentredWindowThatKeepsItsMinimumSize) {
  start();
  auto geometry = window_geometry(window_);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 1280);
  EXPECT_EQ(geometry->height, 800);
  // The window is centred on a 1920x1080 screen: x = (1920 - 1280) / 2 = 320, y = (1080 - 800) / 2
  // = 140.
  EXPECT_EQ(geometry->x, (1920 - 1280) / 2);
  EXPECT_EQ(geometry->y, (1080 - 800) / 2);
  EXPECT_EQ(active_window(), window_);
  // No frame: the window manager adds no decorations.
  EXPECT_NE(run_command({"xprop", "-id", window_, "_MOTIF_WM_HINTS"}).find("0x2, 0x0, 0x0"), std::string::npos);
  EXPECT_EQ(server_.eval("return document.title;"), Json("test page"));
  screenshot("main-window");

  // Asks for a size below the window's minimum.
  run_command({"xdotool", "windowsize", "--sync", window_, "400", "300"});
  ASSERT_TRUE(wait_until([&] { return window_geometry(window_)->width != 1280; }, 3s) ||
              window_geometry(window_)->width == 1280);
  geometry = window_geometry(window_);
  // After the 400x300 request, the window must still be at least 800x600.
  EXPECT_GE(geometry->width, 800);
  EXPECT_GE(geometry->height, 600);
}

TEST_F(AppTest, OfflineShowsOneOverlayAndOnlineHidesItAndReloads) {
  start();
  // The style is read after the first offline event. Two more offline events follow so the count
  // can show that repeats reuse the one overlay.
  auto overlay = server_.eval(R"(
    window.dispatchEvent(new Event('offline'));
    const o = document.getElementById('_qvoff');
    const style = o.getAttribute('style');
    window.dispatchEvent(new Event('offline'));
    window.dispatchEvent(new Event('offline'));
    return {count: document.querySelectorAll('#_qvoff').length, display: o.style.display, style: style,
            texts: Array.from(o.children).map(c => c.textContent), button: o.children[3].tagName,
            parentIsBody: o.parentElement === document.body};
  )");
  ASSERT_TRUE(overlay);
  EXPECT_EQ((*overlay)["count"], 1);
  EXPECT_EQ((*overlay)["display"], "flex");
  EXPECT_EQ((*overlay)["texts"],
            Json::array({"\U0001F4E1", "NO CONNECTION", "QORVAL cannot reach the server.", "TRY AGAIN"}));
  EXPECT_EQ((*overlay)["style"],
            "position:fixed;inset:0;z-index:2147483647;background:#07090d;color:#e6edf3;"
            "font-family:system-ui,sans-serif;display:flex;flex-direction:column;"
            "align-items:center;justify-content:center;gap:16px;padding:2rem;text-align:center");
  EXPECT_EQ((*overlay)["button"], "BUTTON");
  EXPECT_EQ((*overlay)["parentIsBody"], true);
  screenshot("offline-overlay");

  // "online": hidden at once, and the page reloads 400 ms later.
  const int loads = server_.hits("/");
  auto hidden = server_.eval(R"(
    window.dispatchEvent(new Event('online'));
    const at = performance.now();
    window.addEventListener('beforeunload', () => navigator.sendBeacon('/__report',
        JSON.stringify({name: 'unload-after', value: performance.now() - at})));
    return document.getElementById('_qvoff').style.display;
  )");
  EXPECT_EQ(hidden, Json("none"));
  auto delay = server_.wait_report("unload-after");
  ASSERT_TRUE(delay);
  // The bound is 390 rather than 400 to allow some timer slack.
  EXPECT_GE(delay->get<double>(), 390);
  EXPECT_TRUE(wait_until([&] { return server_.hits("/") > loads; }));

  // In the new document, going offline and online repeatedly reuses the one element.
  auto cycled = server_.eval(R"(
    for (let i = 0; i < 3; ++i) {
      window.dispatchEvent(new Event('offline'));
      window.dispatchEvent(new Event('online'));
    }
    window.dispatchEvent(new Event('offline'));
    return {count: document.querySelectorAll('#_qvoff').length,
            display: document.getElementById('_qvoff').style.display};
  )", 20s);
  ASSERT_TRUE(cycled);
  EXPECT_EQ((*cycled)["count"], 1);
  EXPECT_EQ((*cycled)["display"], "flex");
}

TEST_F(AppTest, OnlineWithoutOfflineStillReloads) {
  start();
  const int loads = server_.hits("/");
  server_.eval("window.dispatchEvent(new Event('online')); return null;");
  EXPECT_TRUE(wait_until([&] { return server_.hits("/") > loads; }));
  // The reload has produced a fresh document; online alone creates no overlay.
  EXPECT_EQ(server_.eval("return document.querySelectorAll('#_qvoff').length;", 20s), Json(0));
}

// WebKit reports offline for real when the system has no route out: the program runs in a network
// namespace of its own with only the loopback interface up (so no default route), and the page is
// served inside that namespace.
TEST_F(AppTest, OverlayShowsAtLoadWhenTheSystemIsOffline) {
  const auto site = artifact_dir() / "offline-site";
  std::filesystem::create_directories(site);
  // On load, the page reports navigator.onLine, the overlay's display (or "absent") and the
  // overlay count as a request to /__report, which the server writes to the log.
  std::ofstream(site / "index.html")
      << "<!doctype html><html><head><title>offline</title><script>"
         "addEventListener('load', () => { const o = document.getElementById('_qvoff');"
         "fetch('/__report?online=' + navigator.onLine + '&overlay=' + (o ? o.style.display : 'absent')"
         " + '&count=' + document.querySelectorAll('#_qvoff').length); });"
         "</script></head><body><h1>Chat</h1></body></html>";
  const auto log = artifact_dir() / "offline-site.log";
  // Stale log and ready files from an earlier run would end the waits below too early.
  std::filesystem::remove(log);
  std::filesystem::remove(log.string() + ".ready");
  // Inside the namespace, the shell runs this test binary ($0) with --serve in the background,
  // waits for the server's ready marker, then execs $1, the argument that follows self on the
  // command line.
  const std::string server_command = "\"$0\" --serve " + site.string() + " " + std::to_string(front_end_port) + " " +
                                     log.string() + " & while [ ! -e " + log.string() +
                                     ".ready ]; do sleep 0.05; done; exec \"$1\"";
  char self[4096] = {};
  // readlink writes no terminating NUL; the zeroed buffer and the one byte held back keep the path
  // terminated.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  AppProcess::Options options;
  options.prefix = {"unshare", "--net"};
  if (geteuid() != 0) options.prefix.push_back("--map-root-user");  // a user namespace grants the right
  for (std::string part : {"--", "sh", "-c"}) options.prefix.push_back(part);
  // Loopback must be up for the page server to be reachable; no other interface is set up, so
  // there is no default route.
  options.prefix.push_back("ip link set lo up && " + server_command);
  options.prefix.push_back(self);
  app_ = std::make_unique<AppProcess>(options);
  std::string line;
  // Polls the server log for up to 30 s and keeps the first report line, cut at its newline.
  ASSERT_TRUE(wait_until(
      [&] {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        auto at = text.find("/__report?");
        if (at == std::string::npos) return false;
        line = text.substr(at, text.find('\n', at) - at);
        return true;
      },
      30s))
      << app_->stderr_text();
  EXPECT_NE(line.find("online=false"), std::string::npos) << line;
  EXPECT_NE(line.find("overlay=flex"), std::string::npos) << line;
  EXPECT_NE(line.find("count=1"), std::string::npos) << line;
  screenshot("offline-at-load");
}

TEST_F(AppTest, CloseHidesAndTheTrayBringsBackTheSamePage) {
  start();
  ASSERT_TRUE(server_.eval("window.token = Math.random(); return true;"));
  const auto token = server_.eval("return window.token;");
  const int loads = server_.hits("/");

  // Ctrl+W closes the window, which hides it while the process keeps running.
  keys("ctrl+w");
  ASSERT_TRUE(wait_until([&] { return !window_is_viewable(window_); })) << "Ctrl+W did not hide the window";
  ASSERT_TRUE(app_->running());

  // Activate is called with screen coordinates 0, 0, like a click on the tray icon.
  ASSERT_TRUE(gdbus_call(app_->tray_bus_name(), item_path, "org.kde.StatusNotifierItem.Activate", {"0", "0"}));
  ASSERT_TRUE(wait_until([&] { return window_is_viewable(window_); }));
  EXPECT_TRUE(wait_until([&] { return active_window() == window_; }));
  // The same random token and an unchanged load count show that the page was kept, not reloaded.
  EXPECT_EQ(server_.eval("return window.token;"), token);
  EXPECT_EQ(server_.hits("/"), loads);

  // The window manager's own close (Alt+F4) is a close request too.
  keys("alt+F4");
  ASSERT_TRUE(wait_until([&] { return !window_is_viewable(window_); }));
  click_tray_menu(1);  // "Open QORVAL"
  ASSERT_TRUE(wait_until([&] { return window_is_viewable(window_); }));
  EXPECT_EQ(server_.eval("return window.token;"), token);
}

TEST_F(AppTest, TrayMenuListsItsTwoItemsAndQuitExitsZeroWhileHidden) {
  start();
  // Asks for the layout from the root (id 0) at every depth (-1), with no property filter.
  auto layout = gdbus_call(app_->tray_bus_name(), menu_path, "com.canonical.dbusmenu.GetLayout", {"0", "-1", "@as []"});
  ASSERT_TRUE(layout);
  EXPECT_NE(layout->find("Open QORVAL"), std::string::npos);
  EXPECT_NE(layout->find("Quit QORVAL"), std::string::npos);
  // Unknown items and events are ignored.
  gdbus_call(app_->tray_bus_name(), menu_path, "com.canonical.dbusmenu.Event", {"99", "clicked", "<0>", "0"});
  // An event other than "clicked" on a real item is also ignored.
  gdbus_call(app_->tray_bus_name(), menu_path, "com.canonical.dbusmenu.Event", {"2", "hovered", "<0>", "0"});
  ASSERT_TRUE(app_->running());

  keys("ctrl+w");
  ASSERT_TRUE(wait_until([&] { return !window_is_viewable(window_); }));
  click_tray_menu(2);  // "Quit QORVAL"
  // Quit from the tray exits with status 0 even while the window is hidden.
  EXPECT_EQ(app_->wait_exit(), 0);
}

TEST_F(AppTest, HiddenStartLoadsThePageWithoutShowingTheWindowUntilTheTrayAsks) {
  app_ = std::make_unique<AppProcess>(AppProcess::Options{.arguments = {"--hidden"}});
  // The page connects even though the window is never shown.
  ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
  const auto visible = [this] {
    // Finds visible windows that belong to the program's process id.
    return !run_command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_->pid())}).empty();
  };
  // No window may become visible within 2 s until the tray asks for it.
  EXPECT_FALSE(wait_until(visible, 2s));
  ASSERT_TRUE(gdbus_call(app_->tray_bus_name(), item_path, "org.kde.StatusNotifierItem.Activate", {"0", "0"}));
  EXPECT_TRUE(wait_until(visible));
}

TEST_F(AppTest, CtrlQQuitsWithStatusZero) {
  start();
  keys("ctrl+q");
  EXPECT_EQ(app_->wait_exit(), 0);
}

TEST_F(AppTest, OpenOnAMinimisedWindowLeavesItMinimisedAndUnfocused) {
  start();
  run_command({"xdotool", "windowminimize", "--sync", window_});
  ASSERT_TRUE(wait_until([&] { return window_is_minimized(window_); }));
  click_tray_menu(1);
  // Give the request time to arrive: a round trip through the page proves the loop has run.
  ASSERT_TRUE(server_.eval("return 1;"));
  // For a full second the window must stay minimised after "Open".
  EXPECT_FALSE(wait_until([&] { return !window_is_minimized(window_); }, 1s));
  EXPECT_NE(active_window(), window_);
}

TEST_F(AppTest, EditShortcutsWorkInTheTextFields) {
  start();
  ASSERT_TRUE(server_.eval("document.getElementById('a').focus(); return true;"));
  // Key events arrive asynchronously, so each field value below is polled rather than read once.
  // The steps are: select all and copy from 'a', paste into 'b', undo, redo with Ctrl+Shift+Z,
  // then cut all of 'a'.
  keys("ctrl+a");
  keys("ctrl+c");
  ASSERT_TRUE(server_.eval("document.getElementById('b').focus(); return true;"));
  keys("ctrl+v");
  EXPECT_TRUE(wait_until([&] { return server_.eval("return document.getElementById('b').value;") == Json("hello world"); }));
  keys("ctrl+z");
  EXPECT_TRUE(wait_until([&] { return server_.eval("return document.getElementById('b').value;") == Json(""); }));
  keys("ctrl+shift+z");
  EXPECT_TRUE(wait_until([&] { return server_.eval("return document.getElementById('b').value;") == Json("hello world"); }));
  ASSERT_TRUE(server_.eval("document.getElementById('a').focus(); document.getElementById('a').select(); return true;"));
  keys("ctrl+x");
  EXPECT_TRUE(wait_until([&] { return server_.eval("return document.getElementById('a').value;") == Json(""); }));
}

}  // namespace
}  // namespace e2e
