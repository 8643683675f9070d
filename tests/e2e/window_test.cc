// The window coming back where it was left, and outside links opening in the user's own
// applications, in the real program on the private desktop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "harness.h"

namespace e2e {
namespace {

constexpr const char* menu_path = "/MenuBar";

// Read as bytes. A missing file reads as empty, which lines_of and saved_main rely on before
// anything has been written.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline drops each newline; a last line without one is still kept.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::istringstream text(read_text(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::filesystem::path fresh_directory(const std::string& name) {
  // The counter keeps names unique within one process, and the pid keeps them unique across
  // processes; earlier contents are removed.
  static int counter = 0;
  auto path = artifact_dir() / (name + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// Every one of the four values must match exactly.
bool same_geometry(const std::string& window, Geometry expected) {
  auto geometry = window_geometry(window);
  return geometry && geometry->x == expected.x && geometry->y == expected.y && geometry->width == expected.width &&
         geometry->height == expected.height;
}

// Geometry as text, for failure messages.
std::string describe(const std::string& window) {
  auto geometry = window_geometry(window);
  if (!geometry) return "no geometry";
  return std::to_string(geometry->x) + "," + std::to_string(geometry->y) + " " + std::to_string(geometry->width) +
         "x" + std::to_string(geometry->height);
}

bool is_maximized(const std::string& window) {
  // Only the vertical atom is checked; wmctrl below adds both.
  return run_command({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_MAXIMIZED_VERT") !=
         std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// Window state

class WindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.set_page("/", page("<h1>Chat</h1>"));
    // A fresh configuration home per test, so no saved state carries over between tests.
    config_home_ = fresh_directory("window-config");
  }

  void start() {
    AppProcess::Options options;
    // Sends the program's configuration, and with it the state file, into the scratch directory.
    options.environment["XDG_CONFIG_HOME"] = config_home_.string();
    app_ = std::make_unique<AppProcess>(options);
    ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
    window_ = app_->window_id();
    ASSERT_FALSE(window_.empty());
  }

  void quit_from_tray() {
    // Item 2 of the tray menu quits the program; the test expects a clean exit with code 0.
    ASSERT_TRUE(gdbus_call(app_->tray_bus_name(), menu_path, "com.canonical.dbusmenu.Event",
                           {"2", "clicked", "<0>", "0"}));
    ASSERT_EQ(app_->wait_exit(), 0);
  }

  std::filesystem::path state_file() const { return config_home_ / "com.qorval.app" / ".window-state.json"; }

  Json saved_main() {
    // Parsed without exceptions: a missing, invalid or "main"-less file gives null.
    auto document = Json::parse(read_text(state_file()), nullptr, false);
    if (document.is_discarded() || !document.contains("main")) return Json();
    return document["main"];
  }

  void write_state(const std::string& record) {
    std::filesystem::create_directories(state_file().parent_path());
    // The record is wrapped as the single member "main".
    std::ofstream(state_file()) << R"({"main": )" << record << "}";
  }

  PageServer server_{front_end_port};
  std::filesystem::path config_home_;
  std::unique_ptr<AppProcess> app_;
  std::string window_;
};

TEST_F(WindowStateTest, AMovedAndResizedWindowOpensThereAgainAfterATrayQuit) {
  start();
  // 320,140 is where a 1280x800 window sits when centred on the 1920x1080 screen: (1920-1280)/2
  // and (1080-800)/2.
  ASSERT_TRUE(same_geometry(window_, {320, 140, 1280, 800})) << describe(window_);
  EXPECT_EQ(server_.eval("return window.__CANOPY__.windowState.filename();"), Json(".window-state.json"));
  EXPECT_EQ(server_.eval("return window.__CANOPY__.windowState.StateFlags.ALL;"), Json(63));

  // Resized first and then moved, each waited for with --sync.
  run_command({"xdotool", "windowsize", "--sync", window_, "1000", "700"});
  run_command({"xdotool", "windowmove", "--sync", window_, "150", "90"});
  ASSERT_TRUE(wait_until([&] { return same_geometry(window_, {150, 90, 1000, 700}); }, 5s)) << describe(window_);
  ASSERT_TRUE(server_.eval("return 1;"));  // the window's events have reached the program
  quit_from_tray();

  // Valid JSON, the one member "main", the record's members in their fixed order.
  const std::string text = read_text(state_file());
  auto document = Json::parse(text, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << text;
  // The top level has just the one member, "main".
  ASSERT_EQ(document.size(), 1u) << text;
  std::size_t at = 0;
  // Each search starts where the previous member was found, so a member placed before its
  // predecessor is not found and the test fails. The leading quote keeps "x": from matching inside
  // "prev_x":.
  for (const char* member : {"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
                             "fullscreen"}) {
    const auto found = text.find("\"" + std::string(member) + "\":", at);
    ASSERT_NE(found, std::string::npos) << member << " in " << text;
    at = found;
  }
  // The file ends right after the closing brace, with no newline.
  EXPECT_NE(text.back(), '\n');
  const Json main = document["main"];
  EXPECT_EQ(main["width"], 1000);
  EXPECT_EQ(main["height"], 700);
  EXPECT_EQ(main["x"], 150);
  EXPECT_EQ(main["y"], 90);
  EXPECT_EQ(main["maximized"], false);
  EXPECT_EQ(main["decorated"], false);

  // Restarted with the same configuration home, so it reads the file just written.
  start();
  EXPECT_TRUE(wait_until([&] { return same_geometry(window_, {150, 90, 1000, 700}); }, 5s)) << describe(window_);
  screenshot("window-state-restored");
}

TEST_F(WindowStateTest, AMaximisedWindowComesBackMaximisedAndUnmaximisesToItsPlace) {
  start();
  run_command({"xdotool", "windowmove", "--sync", window_, "200", "150"});
  ASSERT_TRUE(wait_until([&] { return same_geometry(window_, {200, 150, 1280, 800}); }, 5s)) << describe(window_);
  // Maximised by the window manager, not by the program.
  run_command({"wmctrl", "-i", "-r", window_, "-b", "add,maximized_vert,maximized_horz"});
  ASSERT_TRUE(wait_until([&] { return is_maximized(window_) && window_geometry(window_)->width == 1920; }, 5s))
      << describe(window_);
  ASSERT_TRUE(server_.eval("return 1;"));
  run_command({"xdotool", "windowactivate", "--sync", window_});
  // Quitting with Ctrl+Q, unlike the tray quit of the first test, must also save.
  run_command({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
  ASSERT_EQ(app_->wait_exit(), 0);
  const Json main = saved_main();
  EXPECT_EQ(main["maximized"], true) << main;
  // prev_x and prev_y keep the place from before maximising, 200,150.
  EXPECT_EQ(main["prev_x"], 200) << main;
  EXPECT_EQ(main["prev_y"], 150) << main;

  start();
  ASSERT_TRUE(wait_until([&] { return is_maximized(window_) && window_geometry(window_)->width == 1920; }, 5s))
      << describe(window_);
  // Unmaximising returns the window to its saved place and the 1280x800 size.
  run_command({"wmctrl", "-i", "-r", window_, "-b", "remove,maximized_vert,maximized_horz"});
  EXPECT_TRUE(wait_until([&] { return same_geometry(window_, {200, 150, 1280, 800}); }, 5s)) << describe(window_);
}

TEST_F(WindowStateTest, APositionOnAMonitorThatIsGoneKeepsThePlacementButTakesTheSize) {
  // Saved on a second monitor to the right of this 1920x1080 screen.
  write_state(R"({"width": 1000, "height": 700, "x": 2400, "y": 100, "prev_x": 2400, "prev_y": 100,
                  "maximized": false, "visible": true, "decorated": false, "fullscreen": false})");
  start();
  // The size is taken from the file, but the place is the first-run one, 320,140. Centring
  // 1000x700 would give 460,190 instead.
  EXPECT_TRUE(wait_until([&] { return same_geometry(window_, {320, 140, 1000, 700}); }, 5s)) << describe(window_);
}

TEST_F(WindowStateTest, AnUnreadableFileIsIgnoredAndReplacedAtExit) {
  // The record lacks "fullscreen", so the file is treated as unreadable, the defaults are used,
  // and a full record is written at exit.
  write_state(R"({"width": 1000, "height": 700, "x": 10, "y": 10, "prev_x": 0, "prev_y": 0,
                  "maximized": false, "visible": true, "decorated": false})");
  start();
  EXPECT_TRUE(same_geometry(window_, {320, 140, 1280, 800})) << describe(window_);
  quit_from_tray();
  EXPECT_EQ(saved_main()["width"], 1280);
  EXPECT_EQ(saved_main()["fullscreen"], false);
}

TEST_F(WindowStateTest, ExitGoesOnWhenTheConfigurationDirectoryCannotBeMade) {
  // A plain file where the configuration directory must go, so the directory cannot be created.
  std::ofstream(config_home_ / "com.qorval.app") << "a file in its place";
  start();
  // The quit still ends with code 0, and the file in the way is left unchanged.
  quit_from_tray();
  EXPECT_EQ(read_text(config_home_ / "com.qorval.app"), "a file in its place");
}

TEST_F(WindowStateTest, KillingTheProgramWhileItSavesNeverLeavesATruncatedFile) {
  // A fixed seed makes the kill delays, 200 to 599 ms, repeat from run to run.
  std::mt19937 random(12345);
  for (int round = 0; round < 6; ++round) {
    start();
    // Saves back to back without pause, so the kill is likely to land during a write.
    ASSERT_TRUE(server_.eval(R"(
      (async () => { for (;;) await window.__CANOPY__.windowState.saveWindowState(); })();
      return 1;)"));
    // There is a first complete file before any kill.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(state_file()); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 400));
    ::kill(app_->pid(), SIGKILL);
    ASSERT_TRUE(app_->wait_exit());
    const Json main = saved_main();
    // After each kill the file still parses and holds the full record.
    ASSERT_TRUE(main.is_object()) << "round " << round << ": " << read_text(state_file());
    EXPECT_EQ(main.size(), 10u);
  }
  // The next start clears away the temporary files that the killed saves left.
  start();
  // Only the state file remains in the directory once the program has started again.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state_file().parent_path()), {}), 1);
}

// ---------------------------------------------------------------------------------------------
// Opener

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.set_page("/", page("<h1>Chat</h1>"));
    server_.set_page("/second", page("<h1>Second</h1>"));
    // A private data directory whose default handler for web, mail and folder links records its
    // argument.
    root_ = fresh_directory("opener");
    log_ = root_ / "opened.log";
    const auto recorder = root_ / "record";
    // The handler appends each argument it gets on its own line, so one line equals one argument.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log_.string() << "'\n";
    // owner_all makes the script executable.
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    const auto applications = root_ / "share" / "applications";
    std::filesystem::create_directories(applications);
    // %u passes the link as a single argument. The types cover web, mail and folder links.
    std::ofstream(applications / "qorval-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test handler\nNoDisplay=true\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;inode/directory;\n";
    // Makes the handler the default for each of those types in this private data directory.
    std::ofstream(applications / "mimeapps.list")
        << "[Default Applications]\n"
           "x-scheme-handler/http=qorval-test-handler.desktop\n"
           "x-scheme-handler/https=qorval-test-handler.desktop\n"
           "x-scheme-handler/mailto=qorval-test-handler.desktop\n"
           "inode/directory=qorval-test-handler.desktop\n";

    AppProcess::Options options;
    // The program's handler lookup reads the applications under this directory.
    options.environment["XDG_DATA_HOME"] = (root_ / "share").string();
    app_ = std::make_unique<AppProcess>(options);
    ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
    window_ = app_->window_id();
    ASSERT_FALSE(window_.empty());
    // A marker that a reload or navigation would lose; page_stayed checks for it.
    ASSERT_TRUE(server_.eval("window.token = 'chat-page'; return 1;"));
  }

  // Puts one link over the whole page.
  void show_link(const std::string& attributes) {
    // inset:0 covers the whole page, so a click anywhere hits the link.
    ASSERT_TRUE(server_.eval("document.body.innerHTML = `<a id='link' " + attributes +
                             " style='position:fixed;inset:0;display:block;font-size:48px'>link</a>`; return 1;"));
  }

  // 640,400 is relative to the window, the middle of a 1280x800 window; the modifier is held only
  // around the click.
  void click(const std::string& modifier = "") {
    run_command({"xdotool", "windowactivate", "--sync", window_});
    run_command({"xdotool", "mousemove", "--window", window_, "640", "400"});
    if (!modifier.empty()) run_command({"xdotool", "keydown", modifier});
    run_command({"xdotool", "click", "1"});
    if (!modifier.empty()) run_command({"xdotool", "keyup", modifier});
  }

  bool opened(const std::string& line, std::chrono::milliseconds deadline = 10s) {
    // Polls for an exact line, so partial or split arguments do not count.
    return wait_until(
        [&] {
          auto lines = lines_of(log_);
          return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        deadline);
  }

  // The page is still the chat page it was.
  bool page_stayed() { return server_.eval("return window.token + ' ' + location.pathname;") == Json("chat-page /"); }

  Json call(const std::string& arguments, const std::string& command = "open_url") {
    // `arguments` is the text of a JavaScript object literal. The answer is "ok" or the error's
    // text.
    auto answer = server_.eval("try { await window.__CANOPY__.core.invoke('plugin:opener|" + command + "', " +
                               arguments + "); return 'ok'; } catch (e) { return String(e); }");
    return answer.value_or(Json("no answer"));
  }

  PageServer server_{front_end_port};
  std::filesystem::path root_, log_;
  std::unique_ptr<AppProcess> app_;
  std::string window_;
};

TEST_F(OpenerTest, ABlankTargetLinkOpensInTheDefaultBrowserAndThePageStays) {
  show_link("href='https://example.com/path?q=1#top' target='_blank'");
  click();
  // The query and fragment pass through unchanged.
  EXPECT_TRUE(opened("https://example.com/path?q=1#top"));
  EXPECT_TRUE(page_stayed());
  screenshot("opener-link");
}

TEST_F(OpenerTest, ControlAndShiftClicksOpenExternallyWhateverTheTarget) {
  show_link("href='mailto:someone@example.com'");
  // A mail link with no target, still opened outside because Ctrl is held.
  click("ctrl");
  EXPECT_TRUE(opened("mailto:someone@example.com"));
  show_link("href='https://example.org/shift'");
  click("shift");
  EXPECT_TRUE(opened("https://example.org/shift"));
  EXPECT_TRUE(page_stayed());
}

TEST_F(OpenerTest, APlainClickNavigatesInPlace) {
  show_link("href='/second'");
  click();
  // The page server sees the request, and nothing is handed to the handler.
  EXPECT_TRUE(wait_until([&] { return server_.hits("/second") > 0; }));
  EXPECT_TRUE(server_.eval("return location.pathname;", 20s) == Json("/second"));
  // The log file is never created, because the handler never ran.
  EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(OpenerTest, ClicksThePageCancelsAndOtherSchemesAndNewWindowsStayInside) {
  show_link("href='https://example.com/cancelled' target='_blank'");
  ASSERT_TRUE(server_.eval(
      "document.getElementById('link').addEventListener('click', (e) => e.preventDefault()); return 1;"));
  click();
  show_link("href='ftp://example.com/file' target='_blank'");
  click();
  // window.open with an outside link must not open outside or make a new window.
  ASSERT_TRUE(server_.eval("window.open('https://example.com/popup'); return 1;"));
  // A link inside a shadow tree is found through the event's composed path.
  ASSERT_TRUE(server_.eval(R"(
    document.body.innerHTML = '<div id="host" style="position:fixed;inset:0"></div>';
    document.getElementById('host').attachShadow({mode: 'open'}).innerHTML =
        `<a href='https://example.com/shadow' target='_blank' style='position:fixed;inset:0;display:block'>in shadow</a>`;
    return 1;)"));
  click();
  EXPECT_TRUE(opened("https://example.com/shadow"));
  // Only the shadow link's line, so the cancelled click, the ftp link and window.open sent
  // nothing.
  EXPECT_EQ(lines_of(log_), std::vector<std::string>{"https://example.com/shadow"});
  EXPECT_TRUE(page_stayed());
  // The program has exactly one visible window, so window.open made none.
  EXPECT_EQ(run_command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_->pid()), "--name", "."}),
            window_ + "\n");
}

TEST_F(OpenerTest, ASuperClickCountsAsMetaAndIsLeftToThePage) {
  show_link("href='https://example.com/super' target='_blank'");
  ASSERT_TRUE(server_.eval(R"(
    window.addEventListener('click', (e) => {
      report('click', {meta: e.metaKey, prevented: e.defaultPrevented});
      e.preventDefault();
    });
    return 1;)"));
  // Super arrives at the page as metaKey.
  click("super");
  auto seen = server_.wait_report("click");
  ASSERT_TRUE(seen);
  // defaultPrevented false means the opener left the click alone; the page's own preventDefault
  // then keeps it inside.
  EXPECT_EQ(*seen, (Json{{"meta", true}, {"prevented", false}}));
  show_link("href='https://example.com/after' target='_blank'");
  // A plain click after that is still opened outside.
  click();
  EXPECT_TRUE(opened("https://example.com/after"));
  EXPECT_EQ(lines_of(log_), std::vector<std::string>{"https://example.com/after"});
}

TEST_F(OpenerTest, MetaAltAndOtherButtonsAreNeverIntercepted) {
  show_link("href='https://example.com/not-this' target='_blank'");
  // The page's own listener, after the opener's, keeps every click from leaving the page.
  auto intercepted = server_.eval(R"(
    window.addEventListener('click', (e) => e.preventDefault());
    const link = document.getElementById('link');
    for (const init of [{metaKey: true}, {altKey: true}, {button: 1}, {button: 2}, {altKey: true, ctrlKey: true},
                        {}]) {
      const event = new MouseEvent('click', Object.assign({bubbles: true, cancelable: true, composed: true}, init));
      link.dispatchEvent(event);
    }
    link.href = 'https://example.com/control';
    link.removeAttribute('target');
    link.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true}));
    return 1;)");
  ASSERT_TRUE(intercepted);
  // Of the clicks on the "_blank" link only the plain one opens it.
  EXPECT_TRUE(opened("https://example.com/control"));
  // The plain click, the last of the six, is the only one of them that opens.
  EXPECT_TRUE(opened("https://example.com/not-this"));
  // A round trip and a pause give late openings time to show up.
  ASSERT_TRUE(server_.eval("return 1;"));
  std::this_thread::sleep_for(1s);
  auto lines = lines_of(log_);
  // Sorted, because the order the two openings reach the log is not fixed.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"https://example.com/control", "https://example.com/not-this"}));
}

TEST_F(OpenerTest, OpenUrlChecksTheScopeAndPassesTheUrlAsOneArgument) {
  EXPECT_EQ(call("{url: 'ftp://example.com/file'}"), "Not allowed to open url ftp://example.com/file");
  // The scheme check does not fold case, so "HTTPS" is refused.
  EXPECT_EQ(call("{url: 'HTTPS://example.com/'}"), "Not allowed to open url HTTPS://example.com/");
  // An explicit application is refused, whichever one is named.
  EXPECT_EQ(call("{url: 'https://example.com/', with: 'firefox'}"),
            "Not allowed to open url https://example.com/ with firefox");
  EXPECT_EQ(call("{url: 'https://example.com/', with: 'inAppBrowser'}"),
            "Not allowed to open url https://example.com/ with inAppBrowser");
  // Arguments of the wrong type fail before the scope is checked.
  EXPECT_NE(call("{url: 5}").get<std::string>().find("invalid args `url` for command `open_url`"), std::string::npos);
  EXPECT_NE(call("{url: 'https://example.com/', with: true}").get<std::string>().find("invalid args `with`"),
            std::string::npos);
  EXPECT_EQ(call("{path: '/tmp'}", "open_path"), "Command plugin:opener|open_path not allowed by ACL");

  const auto marker = root_ / "marker";
  // Shell separators, substitutions, a pipe, a space and both quote marks in one URL.
  const std::string hostile = "https://example.com/a;touch " + marker.string() + "&$(touch " + marker.string() +
                              ")`touch " + marker.string() + "`|x y'\"";
  EXPECT_EQ(server_.eval("try { await window.__CANOPY__.opener.openUrl(" + Json(hostile).dump() +
                         "); return 'ok'; } catch (e) { return String(e); }"),
            Json("ok"));
  // The whole URL comes back as one line, so it reached the handler as a single argument.
  EXPECT_TRUE(opened(hostile));
  // No marker means none of the embedded commands ran.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(OpenerTest, RevealReachesTheFileManagerAndFallsBackToTheFolder) {
  const auto files = fresh_directory("reveal");
  std::ofstream(files / "first file.txt") << "1";
  std::filesystem::create_directories(files / "sub");
  std::ofstream(files / "sub" / "second.txt") << "2";
  const auto manager_log = root_ / "file-manager.log";
  const pid_t manager = fork();
  if (manager == 0) {
    execl(built_program("e2e-file-manager").c_str(), "e2e-file-manager", manager_log.c_str(), nullptr);
    // If exec fails, the child leaves at once instead of running on into the test.
    _exit(127);
  }
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(manager_log.string() + ".ready"); }));

  const std::string paths =
      Json::array({(files / "first file.txt").string(), (files / "sub" / ".." / "sub" / "second.txt").string()}).dump();
  EXPECT_EQ(call("{paths: " + paths + "}", "reveal_item_in_dir"), "ok");
  // The space is percent-encoded, and sub/../sub is reduced to sub.
  EXPECT_EQ(lines_of(manager_log),
            (std::vector<std::string>{"ShowItems file://" + files.string() + "/first%20file.txt",
                                      "ShowItems file://" + files.string() + "/sub/second.txt", "--"}));
  EXPECT_EQ(call("{paths: []}", "reveal_item_in_dir"), "ok");
  // The empty call adds exactly one line to the log.
  EXPECT_EQ(lines_of(manager_log).size(), 4u);

  // A path that does not exist: the file system's error, nothing shown.
  EXPECT_EQ(call("{paths: [" + Json((files / "missing").string()).dump() + "]}", "reveal_item_in_dir"),
            "No such file or directory: " + (files / "missing").string());
  // The failing call sends nothing to the file manager.
  EXPECT_EQ(lines_of(manager_log).size(), 4u);

  // With no file manager on the bus, the folder opens with the default handler.
  kill(manager, SIGTERM);
  waitpid(manager, nullptr, 0);
  EXPECT_EQ(server_.eval("try { await window.__CANOPY__.opener.revealItemInDir(" +
                         Json((files / "sub" / "second.txt").string()).dump() +
                         "); return 'ok'; } catch (e) { return String(e); }"),
            Json("ok"));
  // The folder that holds the file is opened by the default handler.
  EXPECT_TRUE(opened((files / "sub").string()));
}

}  // namespace
}  // namespace e2e
