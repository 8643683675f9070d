// The demo as scripts/run shows it: the demo service publishes the next demo release, made by
// scripts/package with the demo key pair; a copy of the demo build in a scratch install folder
// shows the update banner, and a click on "Restart to update" replaces the copy and restarts it.
// A demo port that is taken stops the demo service with an error.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path source_dir = QORVAL_SOURCE_DIR;

// Pages of the demo chat that finished loading, as the demo service counts them.
int loads() {
  httplib::Client client("127.0.0.1", QORVAL_DEMO_PORT);
  auto status = client.Get("/status");
  if (!status || status->status != 200) return -1;
  return Json::parse(status->body, nullptr, false).value("loads", -1);
}

// Processes running the program at this path.
std::vector<pid_t> processes_of(const fs::path& program) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error) == program) found.push_back(std::stoi(entry.path().filename()));
  }
  return found;
}

TEST(Demo, RestartToUpdateReplacesTheScratchCopyWithTheNextReleaseAndRestartsIt) {
  const auto root = artifact_dir() / ("demo-" + std::to_string(getpid()));
  fs::remove_all(root);
  const auto release = root / "release";
  const auto made = run_command_outcome({(source_dir / "scripts/package").string(), "--variant", "demo", "--version",
                                         "0.22.0", "--output", release.string(),
                                         "-DQORVAL_DEMO_PORT=" + std::to_string(QORVAL_DEMO_PORT)},
                                        {.with_stderr = true, .environment = {{"QORVAL_BUILD_DIR", QORVAL_BUILD_DIR}}});
  const auto package = release / "qorval-0.22.0-linux-x86_64.tar.gz";
  ASSERT_TRUE(fs::exists(package)) << made.output;

  AppProcess server(AppProcess::Options{
      .program = built_program("qorval-demo-server"),
      .arguments = {(source_dir / "demo/site").string(), std::to_string(QORVAL_DEMO_PORT), release.string()}});
  ASSERT_TRUE(wait_until([] { return loads() == 0; })) << server.stderr_text();

  const auto program = root / "install/qorval/qorval";
  fs::create_directories(program.parent_path());
  fs::copy_file(built_program("qorval-demo"), program);
  auto demo = std::make_unique<AppProcess>(AppProcess::Options{.program = program});
  ASSERT_TRUE(wait_until([] { return loads() == 1; }, 30s)) << demo->stderr_text();
  const std::string window = demo->window_id();
  ASSERT_FALSE(window.empty());
  const auto geometry = window_geometry(window);
  ASSERT_TRUE(geometry);

  // The banner sits under the 40-pixel title bar, its button at the right end.
  std::this_thread::sleep_for(2s);
  screenshot("demo-update-offered");
  run_command({"xdotool", "mousemove", "--window", window, std::to_string(geometry->width - 70), "56", "click", "1"});
  EXPECT_EQ(demo->wait_exit(60s), 0) << demo->stderr_text();

  // The copy now holds the next release, and runs it.
  const auto unpacked = root / "unpacked";
  fs::create_directories(unpacked);
  run_command({"tar", "-xzf", package.string(), "-C", unpacked.string()});
  EXPECT_EQ(read_file(program), read_file(unpacked / "qorval/qorval"));
  EXPECT_TRUE(wait_until([] { return loads() == 2; }, 30s));
  std::vector<pid_t> relaunched;
  EXPECT_TRUE(wait_until([&] { return !(relaunched = processes_of(program)).empty(); }));
  std::this_thread::sleep_for(2s);  // the first frame of the new page
  screenshot("demo-updated");

  for (pid_t pid : relaunched) {
    const std::string windows = run_command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
    if (!windows.empty()) {
      run_command({"xdotool", "windowactivate", "--sync", windows.substr(0, windows.find('\n')), "key", "--clearmodifiers", "ctrl+q"});
    }
  }
  EXPECT_TRUE(wait_until([&] { return processes_of(program).empty(); }, 15s));
  for (pid_t pid : processes_of(program)) kill(pid, SIGKILL);
  fs::remove_all(root);
}

bool is_maximized(const std::string& window) {
  return run_command({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos;
}

// Clicks a point of the window, in window coordinates.
void click(const std::string& window, int x, int y, int times = 1) {
  run_command({"xdotool", "mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y)});
  run_command({"xdotool", "click", "--repeat", std::to_string(times), "--delay", "80", "1"});
}

TEST(Demo, ItsOwnTitleBarMovesMaximisesRestoresMinimisesAndClosesTheWindow) {
  AppProcess server(AppProcess::Options{
      .program = built_program("qorval-demo-server"),
      .arguments = {(source_dir / "demo/site").string(), std::to_string(QORVAL_DEMO_PORT)}});
  ASSERT_TRUE(wait_until([] { return loads() == 0; })) << server.stderr_text();
  AppProcess demo(AppProcess::Options{.program = built_program("qorval-demo")});
  ASSERT_TRUE(wait_until([] { return loads() == 1; }, 30s)) << demo.stderr_text();
  const std::string window = demo.window_id();
  ASSERT_FALSE(window.empty());
  std::this_thread::sleep_for(1s);  // the title bar's listeners
  const auto before = window_geometry(window);
  ASSERT_TRUE(before);

  // Dragging the title bar moves the window.
  const int x = before->x + 400, y = before->y + 20;
  run_command({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
  run_command({"xdotool", "mousedown", "1"});
  std::this_thread::sleep_for(400ms);
  for (int step = 1; step <= 10; ++step) {
    run_command({"xdotool", "mousemove", "--sync", std::to_string(x + 10 * step), std::to_string(y + 5 * step)});
    std::this_thread::sleep_for(30ms);
  }
  std::this_thread::sleep_for(200ms);
  run_command({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(wait_until([&] {
    auto now = window_geometry(window);
    return now && now->x == before->x + 100 && now->y == before->y + 50;
  }, 5s));

  // The buttons sit at the right end of the 40-pixel bar, 36 pixels wide, 10 apart.
  const auto maximize_x = [&] { return window_geometry(window)->width - 70; };
  click(window, maximize_x(), 20);
  EXPECT_TRUE(wait_until([&] { return is_maximized(window) && window_geometry(window)->width == 1920; }, 5s));
  screenshot("demo-maximised");
  click(window, maximize_x(), 20);
  EXPECT_TRUE(wait_until([&] { return !is_maximized(window) && window_geometry(window)->width == 1280; }, 5s));
  click(window, 400, 20, 2);
  EXPECT_TRUE(wait_until([&] { return is_maximized(window); }, 5s));
  std::this_thread::sleep_for(600ms);  // past the double-click time, or the next two clicks count on
  click(window, 400, 20, 2);
  EXPECT_TRUE(wait_until([&] { return !is_maximized(window); }, 5s));

  click(window, window_geometry(window)->width - 116, 20);
  EXPECT_TRUE(wait_until([&] { return window_is_minimized(window); }, 5s));
  run_command({"xdotool", "windowactivate", "--sync", window});
  ASSERT_TRUE(wait_until([&] { return window_is_viewable(window) && !window_is_minimized(window); }, 5s));

  // Closing keeps the program in the tray.
  click(window, window_geometry(window)->width - 24, 20);
  EXPECT_TRUE(wait_until([&] { return !window_is_viewable(window); }, 5s));
  EXPECT_FALSE(demo.wait_exit(1s).has_value());
  kill(demo.pid(), SIGTERM);
  demo.wait_exit(10s);
}

TEST(Demo, TheServiceStopsWithAClearErrorWhenItsPortIsTaken) {
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // past connections of earlier cases
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(QORVAL_DEMO_PORT);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  AppProcess server(AppProcess::Options{
      .program = built_program("qorval-demo-server"),
      .arguments = {(source_dir / "demo/site").string(), std::to_string(QORVAL_DEMO_PORT)}});
  EXPECT_EQ(server.wait_exit(10s), 1);
  EXPECT_EQ(server.stderr_text(),
            "demo server: cannot listen on 127.0.0.1:" + std::to_string(QORVAL_DEMO_PORT) +
                ": the port is taken or not allowed\n");
  close(holder);
}

}  // namespace
}  // namespace e2e
