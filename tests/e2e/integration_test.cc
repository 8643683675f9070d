// Notifications through a real notification server (dunst), qorval: links and the hand-off of a
// second launch to the running instance, in the real program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Records the deep-link events the page receives, from the moment it loads.
constexpr const char* deep_link_recorder = R"(<script>
  window.seen = [];
  const events = window.__CANOPY__.event;
  window.listening = Promise.all([
    events.listen('deep-link://new-url', (e) => window.seen.push(['deep-link://new-url', e.payload])),
    events.listen('deep-link', (e) => window.seen.push(['deep-link', e.payload])),
  ]);
</script>)";

// Each test owns a PageServer on front_end_port, and every program the test starts loads its "/"
// page, so eval and seen() always talk to whichever instance currently has that page open.
class IntegrationTest : public ::testing::Test {
 protected:
  // The page is set before any program starts, so the first load already carries the deep-link
  // recorder and no event sent early is lost.
  void SetUp() override { server_.set_page("/", page("<h1>Chat</h1>", deep_link_recorder)); }

  // Starts the program and waits until its page is driven by the test and listens.
  std::unique_ptr<AppProcess> start(AppProcess::Options options = {}) {
    auto app = std::make_unique<AppProcess>(std::move(options));
    // Waiting on window.listening (up to 20s) ensures both listeners are registered before the
    // test acts; a failure is only an EXPECT, so the process is still returned and its stderr is
    // printed.
    EXPECT_TRUE(server_.eval("await window.listening; return 1;", 20s)) << app->stderr_text();
    return app;
  }

  // A launch that shares the running instance's runtime directory.
  static AppProcess::Options second_launch(const AppProcess& first, std::vector<std::string> arguments = {}) {
    // Only XDG_RUNTIME_DIR is shared, which is enough for the new process to find the first one's
    // single-instance socket; everything else stays at the Options defaults.
    return {.arguments = std::move(arguments), .environment = {{"XDG_RUNTIME_DIR", first.runtime_dir().string()}}};
  }

  // The single-instance socket sits at this fixed name inside the runtime directory the process
  // was given.
  static fs::path socket_of(const AppProcess& app) { return app.runtime_dir() / "com_qorval_app_si.sock"; }

  // Closes the window to the tray (a close request hides it).
  void hide_window(const std::string& window) {
    // Activating with --sync first makes sure ctrl+w goes to this window and not to whatever had
    // focus before.
    run_command({"xdotool", "windowactivate", "--sync", window});
    run_command({"xdotool", "key", "--clearmodifiers", "ctrl+w"});
    // Waiting for the window to stop being viewable, while the process keeps running, is what
    // shows the close request hid it rather than ended the program.
    ASSERT_TRUE(wait_until([&] { return !window_is_viewable(window); }, 5s));
  }

  // A failed eval yields a null Json, which never equals an array, so comparisons fail instead of
  // throwing.
  Json seen() { return server_.eval("return window.seen;").value_or(Json()); }

  PageServer server_{front_end_port};
};

// Neither argument is a link, so the hand-off should only raise and activate the hidden window and
// then let the second process exit with status 0.
TEST_F(IntegrationTest, ASecondLaunchExitsAndBringsTheHiddenWindowBack) {
  auto first = start();
  const std::string window = first->window_id();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(fs::is_socket(socket_of(*first)));
  hide_window(window);

  AppProcess second(second_launch(*first, {"--some-flag", "/home/user/file.txt"}));
  EXPECT_EQ(second.wait_exit(10s), 0) << second.stderr_text();
  EXPECT_TRUE(wait_until([&] { return window_is_viewable(window) && active_window() == window; }, 10s));
  screenshot("second-launch-shows-window");
  // Arguments that are not links reach nobody.
  EXPECT_EQ(seen(), Json::array());
  // The first instance must survive the hand-off; only the second process ends.
  EXPECT_TRUE(first->running());
}

TEST_F(IntegrationTest, AKilledInstanceIsTakenOverAndAnOrderlyExitRemovesTheSocket) {
  auto first = start();
  const fs::path runtime = first->runtime_dir();
  const fs::path socket = socket_of(*first);
  // SIGKILL gives the program no chance to clean up, so its socket file stays behind; wait_exit
  // reaps the process.
  kill(first->pid(), SIGKILL);
  first->wait_exit(5s);
  ASSERT_TRUE(fs::is_socket(socket));  // left behind

  // The next instance gets the same runtime directory on purpose, so it finds the stale socket and
  // must take it over rather than fail or hand off to a dead process.
  auto next = start({.environment = {{"XDG_RUNTIME_DIR", runtime.string()}}});
  ASSERT_FALSE(next->window_id().empty()) << next->stderr_text();
  ASSERT_TRUE(fs::is_socket(socket));
  AppProcess third(second_launch(*next));
  // Exit status 0 from the third launch shows the taken-over socket really answers.
  EXPECT_EQ(third.wait_exit(10s), 0);

  server_.eval("window.__CANOPY__.core.invoke('quit_app'); return 1;");
  EXPECT_EQ(next->wait_exit(10s), 0);
  // symlink_status checks the directory entry itself, so any leftover entry, even one that points
  // nowhere, counts as not removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
  // The shared runtime directory is removed here by the test itself.
  fs::remove_all(runtime);
}

TEST_F(IntegrationTest, ALaunchOfAnotherUserRunsStandaloneAndHandsNothingOver) {
  // setpriv can only switch to another user when the test runs as root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start the program as a second user";
  auto first = start();
  const std::string window = first->window_id();
  ASSERT_FALSE(window.empty());
  hide_window(window);

  // Sharing the first user's runtime directory, which is not this user's own.
  auto options = second_launch(*first, {"qorval://secret/1"});
  options.prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  auto other = std::make_unique<AppProcess>(options);
  // Exit status 0 would mean the launch handed off to the first instance; anything else, including
  // still running after 3s, passes.
  EXPECT_FALSE(other->wait_exit(3s) == std::optional<int>(0)) << "handed off to another user's instance";
  EXPECT_FALSE(window_is_viewable(window));
  EXPECT_EQ(seen(), Json::array());
  // The standalone instance loads the same test page; end it so that only the first one answers.
  other.reset();
  EXPECT_TRUE(wait_until([&] {
    return server_.eval("return await window.__CANOPY__.deepLink.getCurrent();", 3s) == Json(nullptr);
  }));
}

TEST_F(IntegrationTest, LinksOfAFirstLaunchBecomeTheCurrentLink) {
  // Of these two arguments only the link should become the current link; the flag is dropped.
  auto first = start({.arguments = {"qorval://room/1", "--flag"}});
  ASSERT_TRUE(wait_until([&] {
    return server_.eval("return await window.__CANOPY__.deepLink.getCurrent();") == Json::array({"qorval://room/1"});
  }));
  EXPECT_TRUE(window_is_viewable(first->window_id()));
}

TEST_F(IntegrationTest, LinksOfASecondLaunchReachThePageAsOnePairOfEvents) {
  auto first = start();
  const std::string window = first->window_id();
  ASSERT_FALSE(window.empty());
  // Before the second launch, no link is current.
  ASSERT_EQ(server_.eval("return await window.__CANOPY__.deepLink.getCurrent();"), Json(nullptr));
  ASSERT_TRUE(server_.eval(R"(
    window.fromApi = [];
    await window.__CANOPY__.deepLink.onOpenUrl((urls) => window.fromApi.push(urls));
    return 1;)"));

  AppProcess second(second_launch(*first, {"QORVAL://Room/2", "/tmp/not-a-link", "qorval:invite?code=1"}));
  EXPECT_EQ(second.wait_exit(10s), 0);
  const Json urls = Json::array({"qorval://Room/2", "qorval:invite?code=1"});
  ASSERT_TRUE(wait_until([&] { return seen().size() >= 2; }));
  // The pause gives any extra event time to arrive, so the exact comparison below proves the page
  // got exactly one pair.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(seen(), Json::array({Json::array({"deep-link://new-url", urls}), Json::array({"deep-link", urls.dump()})}));
  // onOpenUrl is called once, with all links of the launch together.
  EXPECT_EQ(server_.eval("return window.fromApi;"), Json::array({urls}));
  EXPECT_EQ(server_.eval("return await window.__CANOPY__.deepLink.getCurrent();"), urls);
  // Registering the scheme from the page is refused by the ACL with this exact message.
  EXPECT_EQ(server_.eval(R"(
    try { await window.__CANOPY__.deepLink.register('qorval'); return 'resolved'; } catch (e) { return e; })"),
            Json("Command plugin:deep-link|register not allowed by ACL"));
}

TEST_F(IntegrationTest, XdgOpenOfALinkReachesTheRunningInstance) {
  auto first = start();
  ASSERT_FALSE(first->window_id().empty());
  // The desktop entry the package installs, in a private data directory.
  const fs::path data = first->home() / "xdg-open" / "data";
  const fs::path config = first->home() / "xdg-open" / "config";
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  // Exec with %u makes the opener pass the link as an argument to the built program.
  std::ofstream(data / "applications" / "com.qorval.app.desktop")
      << "[Desktop Entry]\nType=Application\nName=QORVAL\nExec=" << built_program("qorval-test").string()
      << " %u\nMimeType=x-scheme-handler/qorval;\nNoDisplay=true\n";
  // An empty XDG_CURRENT_DESKTOP with DE=generic steers xdg-open to its generic path, which
  // resolves the handler through xdg-mime and the private data directory.
  const std::vector<std::string> environment{"env", "XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + config.string(),
                                             "XDG_RUNTIME_DIR=" + first->runtime_dir().string(),
                                             "XDG_CURRENT_DESKTOP=", "DE=generic"};
  // Each xdg command runs under env with the private directories and the first instance's runtime
  // directory prepended.
  auto with_environment = [&](std::vector<std::string> command) {
    std::vector<std::string> argv = environment;
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  };
  run_command(with_environment({"xdg-mime", "default", "com.qorval.app.desktop", "x-scheme-handler/qorval"}));
  // The query confirms the default handler was recorded before a link is opened.
  ASSERT_EQ(run_command(with_environment({"xdg-mime", "query", "default", "x-scheme-handler/qorval"})),
            "com.qorval.app.desktop\n");
  run_command(with_environment({"xdg-open", "qorval://room/3"}));
  const Json urls = Json::array({"qorval://room/3"});
  // Two entries in seen() mean one new-url and one deep-link event reached the running instance.
  ASSERT_TRUE(wait_until([&] { return seen().size() >= 2; }, 15s)) << first->stderr_text();
  EXPECT_EQ(seen(), Json::array({Json::array({"deep-link://new-url", urls}), Json::array({"deep-link", urls.dump()})}));
}

// A real notification server on the test's session bus.
class NotificationTest : public IntegrationTest {
 protected:
  void SetUp() override {
    IntegrationTest::SetUp();
    const fs::path config = artifact_dir() / "dunstrc";
    // markup = full makes dunst render markup, so an unescaped body would lose its tags;
    // history_length keeps closed notifications for shown().
    std::ofstream(config) << "[global]\nmarkup = full\nhistory_length = 100\n";
    dunst_ = fork();
    if (dunst_ == 0) {
      execlp("dunst", "dunst", "-config", config.c_str(), nullptr);
      // 127 marks an exec failure in the child without running the parent's code.
      _exit(127);
    }
    // Asked without activating a server of the bus's own choosing.
    ASSERT_TRUE(wait_until([] {
      // NameHasOwner only asks whether the name is owned, and gdbus prints the reply with "true"
      // in it once dunst holds it.
      return gdbus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                        {"org.freedesktop.Notifications"})
                 .value_or("")
                 .find("true") != std::string::npos;
    }, 10s));
  }
  void TearDown() override {
    if (dunst_ > 0) {
      kill(dunst_, SIGTERM);
      // The waitpid reaps dunst so no zombie outlives the test.
      waitpid(dunst_, nullptr, 0);
    }
  }

  // Every notification shown so far: what dunst keeps once they are closed.
  Json shown() {
    // close-all moves displayed notifications into dunst's history, and the pause lets that settle
    // before history is read.
    run_command({"dunstctl", "close-all"});
    std::this_thread::sleep_for(200ms);
    // Parsing without exceptions turns bad or empty output into a discarded value, and then an
    // empty list is returned.
    auto history = Json::parse(run_command({"dunstctl", "history"}), nullptr, false);
    Json list = Json::array();
    if (history.is_discarded()) return list;
    // Entries of the first history list wrap each field in an object under "data", which is
    // unwrapped here.
    for (const auto& entry : history["data"][0]) {
      list.push_back({{"summary", entry["summary"]["data"]},
                      {"body", entry["body"]["data"]},
                      {"appname", entry["appname"]["data"]}});
    }
    return list;
  }

  pid_t dunst_ = -1;
};

TEST_F(NotificationTest, ThePagesNotificationsAreShownByTheDesktopAsTyped) {
  auto app = start();
  // The script checks that the constructor leaves no own keys on the object, freezes the options
  // after writing the title into them, and also works when called without new.
  auto made = server_.eval(R"(
    const options = {body: 'first <b>bold</b> & co'};
    const made = new Notification('hi', options);
    Notification('without new');
    return {keys: Object.keys(made), frozen: Object.isFrozen(options), title: options.title};)");
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)["keys"], Json::array());
  EXPECT_EQ((*made)["frozen"], true);
  EXPECT_EQ((*made)["title"], "hi");
  // Both notifications, with and without new, must be on screen.
  ASSERT_TRUE(wait_until([&] { return run_command({"dunstctl", "count", "displayed"}) == "2\n"; }, 10s));
  screenshot("notifications");
  auto list = shown();
  ASSERT_EQ(list.size(), 2u) << list.dump();
  Json hi, bare;
  // Entries are split by summary because dunst's history order is not relied on.
  for (const auto& entry : list) (entry["summary"] == "hi" ? hi : bare) = entry;
  // The server reads markup; the body arrives escaped, so it shows as typed.
  EXPECT_EQ(hi["body"], "first &lt;b&gt;bold&lt;/b&gt; &amp; co");
  EXPECT_EQ(hi["appname"], "QORVAL");
  EXPECT_EQ(bare["summary"], "without new");
  EXPECT_EQ(bare["body"], "");
}

TEST_F(NotificationTest, PermissionIsGrantedAndReadOnlyAndBadOptionsShowNothing) {
  auto app = start();
  // Permission may not be settled right after start, so it is polled until it reads "granted".
  ASSERT_TRUE(wait_until([&] { return server_.eval("return Notification.permission;") == Json("granted"); }, 5s));
  EXPECT_EQ(server_.eval("try { Notification.permission = 'denied'; return 'assigned'; } catch (e) { return e.message; }"),
            Json("Readonly property"));
  EXPECT_EQ(server_.eval("return await Notification.requestPermission();"), Json("granted"));
  EXPECT_EQ(server_.eval("return await window.__CANOPY__.notification.isPermissionGranted();"), Json(true));

  auto refused = server_.eval(R"(
    const n = window.__CANOPY__.notification;
    const outcome = async (promise) => { try { await promise; return 'resolved'; } catch (e) { return e; } };
    return {
      schedule: await outcome(window.__CANOPY__.core.invoke('plugin:notification|notify',
          {options: {title: 'bad', schedule: n.Schedule.every('fortnight', 1)}})),
      nullId: await outcome(window.__CANOPY__.core.invoke('plugin:notification|notify', {options: {id: null}})),
      pending: await outcome(n.pending()),
      channels: await outcome(n.channels()),
      every: n.ScheduleEvery.TwoWeeks, importance: n.Importance.High, visibility: n.Visibility.Secret,
    };)");
  ASSERT_TRUE(refused);
  // A schedule of an unknown kind is rejected when the options are parsed, before anything is
  // shown.
  EXPECT_EQ((*refused)["schedule"], "invalid args `options` for command `notify`: unknown every kind 'fortnight'");
  EXPECT_TRUE((*refused)["nullId"].get<std::string>().starts_with("invalid args `options` for command `notify`: "));
  EXPECT_EQ((*refused)["pending"], "Command get_pending not found");
  EXPECT_EQ((*refused)["channels"], "Command plugin:notification|listChannels not allowed by ACL");
  // These three lines check the enum values the page's notification API exposes.
  EXPECT_EQ((*refused)["every"], "twoWeeks");
  EXPECT_EQ((*refused)["importance"], 4);
  EXPECT_EQ((*refused)["visibility"], -1);

  // A past date still shows at once; the API helper takes a string or an object.
  server_.eval(R"(
    const n = window.__CANOPY__.notification;
    n.sendNotification('from api');
    n.sendNotification({title: 'scheduled', body: 'b', schedule: n.Schedule.at(new Date(0))});
    return 1;)");
  // The notification scheduled at the epoch shows at once, next to the plain one.
  ASSERT_TRUE(wait_until([&] { return run_command({"dunstctl", "count", "displayed"}) == "2\n"; }, 10s));
  std::vector<std::string> summaries;
  for (const auto& entry : shown()) summaries.push_back(entry["summary"]);
  // Sorting makes the check independent of display order.
  std::sort(summaries.begin(), summaries.end());
  EXPECT_EQ(summaries, (std::vector<std::string>{"from api", "scheduled"}));
}

}  // namespace
}  // namespace e2e
