// A private desktop for the end-to-end tests: a virtual X display, a window manager that knows
// minimise, maximise and focus, and a private D-Bus session bus.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "harness.h"

namespace e2e {
namespace {

pid_t start(const std::vector<std::string>& argv, int keep_fd = -1) {
  const pid_t child = fork();
  if (child == 0) {
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return child;
}

std::string read_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

class Desktop : public ::testing::Environment {
 public:
  void SetUp() override {
    int display_pipe[2];
    ASSERT_EQ(pipe(display_pipe), 0);
    xvfb_ = start({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen", "0", "1920x1080x24", "-nolisten",
                   "tcp"},
                  display_pipe[1]);
    close(display_pipe[1]);
    const std::string display = read_line(display_pipe[0]);
    close(display_pipe[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + display).c_str(), 1);

    int bus_pipe[2];
    ASSERT_EQ(pipe(bus_pipe), 0);
    // A socket file rather than an abstract socket, so that programs in a network namespace of
    // their own still reach the bus. It lives in a short private folder: a socket path may not be
    // longer than about 100 bytes, whatever the checkout's path.
    char bus_dir[] = "/tmp/qorval-bus-XXXXXX";
    ASSERT_NE(mkdtemp(bus_dir), nullptr);
    bus_dir_ = bus_dir;
    bus_ = start({"dbus-daemon", "--session", "--nofork", "--address=unix:dir=" + bus_dir_.string(),
                  "--print-address=" + std::to_string(bus_pipe[1])},
                 bus_pipe[1]);
    close(bus_pipe[1]);
    const std::string address = read_line(bus_pipe[0]);
    close(bus_pipe[0]);
    ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    // Openbox now and then fails to open a display that Xvfb has just announced; it is started
    // again when it ends before managing the screen.
    bool managing = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(500ms);
      window_manager_ = start({"openbox", "--sm-disable"});
      bool ended = false;
      managing = wait_until([&] {
        ended = waitpid(window_manager_, nullptr, WNOHANG) == window_manager_;
        return ended || run_command({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
      }) && !ended;
      if (!ended) break;  // managing, or hanging: another one would not help
      window_manager_ = -1;
    }
    ASSERT_TRUE(managing) << "openbox did not start";
  }

  void TearDown() override {
    for (pid_t pid : {window_manager_, bus_, xvfb_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
    std::filesystem::remove_all(bus_dir_);
  }

 private:
  pid_t xvfb_ = -1, bus_ = -1, window_manager_ = -1;
  std::filesystem::path bus_dir_;
};

}  // namespace

ExtraScreen::ExtraScreen(const std::string& size) {
  int display_pipe[2];
  if (pipe(display_pipe) != 0) return;
  pid_ = start({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen", "0", size + "x24", "-nolisten", "tcp"},
               display_pipe[1]);
  close(display_pipe[1]);
  const std::string number = read_line(display_pipe[0]);
  close(display_pipe[0]);
  if (!number.empty()) display_ = ":" + number;
}

ExtraScreen::~ExtraScreen() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

namespace {

// `--serve DIR PORT LOG`: a static file server that logs each request path to LOG. Used inside a
// network namespace of its own, where the test's own server cannot be reached.
// Writes LOG.ready once it listens.
int serve(const char* dir, int port, const char* log_path) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the program it serves
  httplib::Server server;
  std::ofstream log(log_path, std::ios::app);
  server.set_mount_point("/", dir);
  server.set_logger([&log](const httplib::Request& request, const httplib::Response&) {
    log << request.path << (request.params.empty() ? "" : "?") << [&] {
      std::string query;
      for (const auto& [name, value] : request.params) query += name + "=" + value + "&";
      return query;
    }() << std::endl;
  });
  server.Get("/__report", [](const httplib::Request&, httplib::Response& response) { response.set_content("", "text/plain"); });
  if (!server.bind_to_port("127.0.0.1", port)) return 1;
  std::ofstream(std::string(log_path) + ".ready") << "ready\n";
  return server.listen_after_bind() ? 0 : 1;
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--serve") == 0) return e2e::serve(argv[2], std::atoi(argv[3]), argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new e2e::Desktop);
  return RUN_ALL_TESTS();
}
