#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Loopback ports the tests own; the test build's front end is http://127.0.0.1:<front_end_port>/.
inline constexpr int front_end_port = QORVAL_TEST_PORT_BASE;
inline constexpr int release_port = QORVAL_TEST_PORT_BASE + 1;
inline constexpr int foreign_port = QORVAL_TEST_PORT_BASE + 2;

// Polls the condition until it holds or the deadline passes.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = 10s);

// Runs a command and returns what it printed on standard output (empty on failure).
std::string run_command(const std::vector<std::string>& argv);

struct CommandOptions {
  bool with_stderr = false;  // standard error joins standard output
  std::map<std::string, std::string> environment;  // set on top of the test's own
};
struct CommandOutcome {
  int status = -1;  // exit status, 128+signal when killed
  std::string output;
};
// Runs a command to its end; its exit status and what it printed.
CommandOutcome run_command_outcome(const std::vector<std::string>& argv, const CommandOptions& options = {});

// A whole file's bytes (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// Folder where screenshots and logs of this run are kept.
std::filesystem::path artifact_dir();
// Saves a picture of the whole screen as artifact_dir()/<name>.png and returns its path.
std::filesystem::path screenshot(const std::string& name);

// Serves test pages on 127.0.0.1:<port>. Pages that include harness_script() take orders from the
// test (eval) and report back (POST /__report {name, value}).
class PageServer {
 public:
  explicit PageServer(int port);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  void set_page(const std::string& path, std::string html, std::string content_type = "text/html");
  // Extra response headers for one path (for example a Content-Security-Policy).
  void set_headers(const std::string& path, std::vector<std::pair<std::string, std::string>> headers);
  // Runs the script in the page (as the body of an async function) and returns its value.
  std::optional<Json> eval(const std::string& script, std::chrono::milliseconds deadline = 10s);
  // Waits for a report the page sent under this name.
  std::optional<Json> wait_report(const std::string& name, std::chrono::milliseconds deadline = 10s);
  [[nodiscard]] std::vector<Json> reports(const std::string& name);
  [[nodiscard]] int hits(const std::string& path);
  void clear();

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_;
};

// The script a test page includes to be driven by PageServer::eval.
std::string harness_script();
// A page with the harness and the given body.
std::string page(const std::string& body, const std::string& head = "");

// The program under test, started in the prepared desktop with a private home directory.
class AppProcess {
 public:
  struct Options {
    std::string executable = "qorval-test";
    std::filesystem::path program;  // an absolute path to run instead of the built executable
    std::vector<std::string> arguments;
    std::vector<std::string> prefix;  // wraps the program, e.g. {"unshare", "-n", ...}
    // XDG_RUNTIME_DIR, when not given here, is a private one (mode 0700) for each process, so
    // that runs never meet through the single-instance socket.
    std::map<std::string, std::string> environment;
  };
  explicit AppProcess(Options options);
  AppProcess() : AppProcess(Options{}) {}
  ~AppProcess();

  pid_t pid() const { return pid_; }
  // Waits for the process to end and returns its exit status (128+signal when killed).
  std::optional<int> wait_exit(std::chrono::milliseconds deadline = 15s);
  bool running();
  std::string stderr_text() const;
  const std::filesystem::path& home() const { return home_; }
  // The runtime directory the process was given.
  const std::filesystem::path& runtime_dir() const { return runtime_dir_; }

  // The X window of the main window, once it is mapped (empty when not found in time).
  std::string window_id(std::chrono::milliseconds deadline = 15s);
  // The bus name of the tray icon, once it is exported.
  std::string tray_bus_name(std::chrono::milliseconds deadline = 10s);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path home_;
  std::filesystem::path stderr_path_;
  std::filesystem::path runtime_dir_;
  bool owns_runtime_dir_ = false;
};

// Calls a D-Bus method on the session bus with gdbus; returns its output, or nothing on error.
std::optional<std::string> gdbus_call(const std::string& destination, const std::string& object_path,
                                      const std::string& method, const std::vector<std::string>& arguments);

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Geometry> window_geometry(const std::string& window);
bool window_is_viewable(const std::string& window);
bool window_is_minimized(const std::string& window);
std::string active_window();

// The path of a program built next to the tests.
std::filesystem::path built_program(const std::string& name);

}  // namespace e2e
