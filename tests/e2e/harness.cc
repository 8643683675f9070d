/*
 * Helpers for the end-to-end tests, built mostly on fork/exec of command-line tools whose output
 * is captured. PageServer serves in-memory pages on loopback and lets a test run script inside a
 * loaded page: page() embeds harness_script, whose loop long-polls /__next for an order, runs it
 * and posts /__result, while eval queues the order and sleeps on the shared condition variable
 * until that result arrives. All PageServer state sits behind one mutex that both the server
 * thread and test threads take. AppProcess starts a program with a private home and runtime
 * folder, and the window, tray and geometry helpers query X and D-Bus through xdotool, xprop,
 * xwininfo and gdbus.
 */
#include "harness.h"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

// Checks before looking at the clock, so a condition that already holds returns true even with a
// zero deadline. After a failed check past the deadline it returns false without checking again.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// Output is read to end of file before waitpid, so a child writing more than a pipe buffer holds
// cannot block forever. Status is the exit code, or 128 plus the signal: a child killed by SIGKILL
// (9) gives 137, and a failed exec gives 127.
CommandOutcome run_command_outcome(const std::vector<std::string>& argv, const CommandOptions& options) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    if (options.with_stderr) dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    // The environment is changed only in the child, so the test's own environment stays as it was.
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent's write end must be closed, or read never sees end of file and the loop hangs.
  close(out[1]);
  CommandOutcome outcome;
  char buffer[4096];
  ssize_t read_bytes;
  while ((read_bytes = read(out[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, static_cast<size_t>(read_bytes));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

// Any nonzero status yields an empty string, so callers cannot tell failure from empty output.
// gdbus_call and the window helpers depend on this.
std::string run_command(const std::vector<std::string>& argv) {
  auto outcome = run_command_outcome(argv);
  return outcome.status == 0 ? std::move(outcome.output) : std::string();
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path artifact_dir() {
  std::filesystem::path dir = std::filesystem::path(QORVAL_BUILD_DIR) / "e2e-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path screenshot(const std::string& name) {
  const auto path = artifact_dir() / (name + ".png");
  // The path is returned even when import fails, so a missing file means no screenshot was taken.
  run_command({"import", "-window", "root", path.string()});
  return path;
}

std::filesystem::path built_program(const std::string& name) { return std::filesystem::path(QORVAL_BUILD_DIR) / name; }

// ---------------------------------------------------------------------------------------------
// Page server

struct PageServer::Impl {
  httplib::Server server;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  struct Page {
    std::string body, content_type;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // Keyed by request path. The first four maps and the order queue are emptied by clear.
  std::map<std::string, Page> pages;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> extra_headers;
  std::map<std::string, int> hits;
  // A multimap keeps every report sent under a name, in the order they arrived.
  std::multimap<std::string, Json> reports;
  std::deque<Json> orders;
  // Results by order id. A second answer to the same id replaces the first.
  std::map<int, Json> results;
  // Never reset by clear, so an id is not reused and a late answer to an old order cannot satisfy
  // a newer one.
  int next_order = 1;
};

PageServer::PageServer(int port) : impl_(std::make_unique<Impl>()), port_(port) {
  Impl& impl = *impl_;
  // Long poll: holds the request up to 250 ms for an order, then answers JSON null, which the
  // page's loop skips before asking again.
  impl.server.Get(R"(/__next)", [&impl](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(impl.mutex);
    impl.changed.wait_for(lock, 250ms, [&impl] { return !impl.orders.empty(); });
    Json order = nullptr;
    if (!impl.orders.empty()) {
      order = impl.orders.front();
      impl.orders.pop_front();
    }
    response.set_header("Cache-Control", "no-store");
    response.set_content(order.dump(), "application/json");
  });
  impl.server.Post(R"(/__result)", [&impl](const httplib::Request& request, httplib::Response& response) {
    Json result = Json::parse(request.body, nullptr, false);
    std::lock_guard lock(impl.mutex);
    // Bodies that are not objects or lack an id are dropped but still answered, so the page's loop
    // goes on.
    if (result.is_object() && result.contains("id")) impl.results[result["id"].get<int>()] = result;
    impl.changed.notify_all();
    response.set_content("{}", "application/json");
  });
  impl.server.Post(R"(/__report)", [&impl](const httplib::Request& request, httplib::Response& response) {
    Json report = Json::parse(request.body, nullptr, false);
    std::lock_guard lock(impl.mutex);
    if (report.is_object() && report.contains("name")) {
      impl.reports.emplace(report["name"].get<std::string>(), report.value("value", Json(nullptr)));
    }
    impl.changed.notify_all();
    response.set_content("{}", "application/json");
  });
  impl.server.Get(R"(/.*)", [&impl](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(impl.mutex);
    // Counted before the lookup, so requests that get 404 are counted too.
    ++impl.hits[request.path];
    auto found = impl.pages.find(request.path);
    if (found == impl.pages.end()) {
      response.status = 404;
      return;
    }
    for (const auto& [name, value] : found->second.headers) response.set_header(name.c_str(), value.c_str());
    response.set_header("Cache-Control", "no-store");
    response.set_content(found->second.body, found->second.content_type.c_str());
  });
  impl.server.set_keep_alive_max_count(1000);
  // A failed bind is only reported. The constructor still starts the thread, and the test then
  // fails at its first request.
  if (!impl.server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "page server: cannot listen on port %d\n", port);
  }
  // Capturing impl by reference holds because Impl lives on the heap until the destructor has
  // joined this thread.
  impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
}

PageServer::~PageServer() {
  impl_->server.stop();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->changed.notify_all();
  }
  if (impl_->thread.joinable()) impl_->thread.join();
}

void PageServer::set_page(const std::string& path, std::string html, std::string content_type) {
  std::lock_guard lock(impl_->mutex);
  // Reuses an existing entry, so headers set earlier through set_headers survive.
  auto& page = impl_->pages[path];
  page.body = std::move(html);
  page.content_type = std::move(content_type);
}

void PageServer::set_headers(const std::string& path, std::vector<std::pair<std::string, std::string>> headers) {
  std::lock_guard lock(impl_->mutex);
  // May come before set_page. The entry it creates is served with an empty body.
  impl_->pages[path].headers = std::move(headers);
}

std::optional<Json> PageServer::eval(const std::string& script, std::chrono::milliseconds deadline) {
  std::unique_lock lock(impl_->mutex);
  const int id = impl_->next_order++;
  const Json order{{"id", id}, {"script", script}};
  const auto end = std::chrono::steady_clock::now() + deadline;
  // A page that unloads while its request for orders is open takes the order with it: hand the
  // order out again until a page answers it.
  while (!impl_->results.contains(id)) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    // Checked so that waking early does not queue a second copy while one is still waiting in the
    // queue.
    if (std::find(impl_->orders.begin(), impl_->orders.end(), order) == impl_->orders.end()) {
      impl_->orders.push_back(order);
      impl_->changed.notify_all();
    }
    impl_->changed.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + 2s),
                              [&] { return impl_->results.contains(id); });
  }
  Json result = impl_->results[id];
  // A script that threw comes back as an object holding only its error text. Otherwise the value
  // is returned, or null. nullopt means no page answered in time.
  if (result.contains("error")) return Json{{"error", result["error"]}};
  return result.value("value", Json(nullptr));
}

std::optional<Json> PageServer::wait_report(const std::string& name, std::chrono::milliseconds deadline) {
  std::unique_lock lock(impl_->mutex);
  // Reports already received before the call also count, so the caller must call clear first to
  // wait for a fresh one. Only one of the reports under the name is returned.
  if (!impl_->changed.wait_for(lock, deadline, [&] { return impl_->reports.contains(name); })) return std::nullopt;
  return impl_->reports.find(name)->second;
}

std::vector<Json> PageServer::reports(const std::string& name) {
  std::lock_guard lock(impl_->mutex);
  std::vector<Json> found;
  auto [first, last] = impl_->reports.equal_range(name);
  for (auto it = first; it != last; ++it) found.push_back(it->second);
  return found;
}

int PageServer::hits(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  // operator[] inserts a zero count for a path never requested.
  return impl_->hits[path];
}

void PageServer::clear() {
  std::lock_guard lock(impl_->mutex);
  impl_->pages.clear();
  impl_->hits.clear();
  impl_->reports.clear();
  impl_->orders.clear();
  impl_->results.clear();
}

std::string PageServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Wrapping the order in an async function lets it use await and return a value, and undefined
// becomes null because JSON has no undefined. A failed fetch waits 100 ms before polling again, so
// a server that is down is not polled in a tight loop.
std::string harness_script() {
  return R"js(
<script>
(function () {
  window.report = function (name, value) {
    return fetch('/__report', {method: 'POST', body: JSON.stringify({name: name, value: value === undefined ? null : value})});
  };
  async function loop() {
    for (;;) {
      let order = null;
      try { order = await (await fetch('/__next', {cache: 'no-store'})).json(); } catch (e) { await new Promise(r => setTimeout(r, 100)); continue; }
      if (!order) continue;
      let message;
      try {
        const value = await (new Function('return (async () => {' + order.script + '})()'))();
        message = {id: order.id, value: value === undefined ? null : value};
      } catch (e) {
        message = {id: order.id, error: String(e && e.message !== undefined ? e.message : e)};
      }
      await fetch('/__result', {method: 'POST', body: JSON.stringify(message)});
    }
  }
  loop();
})();
</script>
)js";
}

std::string page(const std::string& body, const std::string& head) {
  // The harness goes in the head, so it starts polling before the body is parsed.
  return "<!doctype html><html><head><meta charset='utf-8'><title>test page</title>" + head + harness_script() +
         "</head><body>" + body + "</body></html>";
}

// ---------------------------------------------------------------------------------------------
// The program under test

AppProcess::AppProcess(Options options) {
  static int counter = 0;
  // The test binary's pid and the counter make each home unique, within one run and across runs
  // side by side.
  home_ = artifact_dir() / ("home-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(home_);
  std::filesystem::create_directories(home_);
  stderr_path_ = home_ / "stderr.log";
  if (auto given = options.environment.find("XDG_RUNTIME_DIR"); given != options.environment.end()) {
    runtime_dir_ = given->second;
  } else {
    // If mkdtemp fails, no runtime folder is set and the child inherits the test's own.
    std::string pattern = "/tmp/qorval-e2e-run-XXXXXX";  // short: socket paths are limited
    if (mkdtemp(pattern.data())) {
      runtime_dir_ = pattern;
      owns_runtime_dir_ = true;
      options.environment["XDG_RUNTIME_DIR"] = pattern;
    }
  }

  std::vector<std::string> argv = options.prefix;
  // An explicit program path wins over the executable name looked up in the build folder.
  argv.push_back(options.program.empty() ? built_program(options.executable).string() : options.program.string());
  for (const auto& argument : options.arguments) argv.push_back(argument);

  pid_ = fork();
  if (pid_ == 0) {
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
    setenv("TMPDIR", home_.c_str(), 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    // Applied after the defaults, so callers can override HOME or any variable above.
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    FILE* log = std::fopen(stderr_path_.c_str(), "w");
    // The log is truncated on each start. If it cannot be opened, the child keeps the test's
    // stderr and stderr_text returns empty.
    if (log) dup2(fileno(log), STDERR_FILENO);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
}

AppProcess::~AppProcess() {
  // The kill happens only if the child is still running, because running reaps a child that has
  // already exited.
  if (running()) {
    kill(pid_, SIGKILL);
    wait_exit(5s);
  }
  std::error_code ignored;
  // A runtime folder the caller passed in is left in place. Only one made here is removed.
  if (owns_runtime_dir_) std::filesystem::remove_all(runtime_dir_, ignored);
}

bool AppProcess::running() {
  // Once reaped, the status is cached, because waitpid cannot report the same child twice. A
  // failed fork leaves pid_ at zero or below, which counts as not running.
  if (status_ || pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

// Returns nullopt when the child outlives the deadline. It does not kill the child.
std::optional<int> AppProcess::wait_exit(std::chrono::milliseconds deadline) {
  wait_until([this] { return !running(); }, deadline);
  return status_;
}

std::string AppProcess::stderr_text() const {
  std::ifstream in(stderr_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string AppProcess::window_id(std::chrono::milliseconds deadline) {
  std::string id;
  wait_until(
      [&] {
        std::istringstream found(
            run_command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_), "--name", "^QORVAL$"}));
        std::string line;
        while (std::getline(found, line)) {
          auto geometry = window_geometry(line);
          // Only visible windows titled exactly QORVAL and wider than 100 pixels count. An empty
          // id means none appeared before the deadline.
          if (geometry && geometry->width > 100) {
            id = line;
            return true;
          }
        }
        return false;
      },
      deadline);
  return id;
}

std::string AppProcess::tray_bus_name(std::chrono::milliseconds deadline) {
  const std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(pid_) + "-";
  std::string name;
  wait_until(
      [&] {
        const std::string names = run_command({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                               "--object-path", "/org/freedesktop/DBus", "--method",
                                               "org.freedesktop.DBus.ListNames"});
        const auto at = names.find(prefix);
        if (at == std::string::npos) return false;
        // ListNames prints each name in single quotes, so the name runs to the next quote. With
        // pid 1234, the match is something like org.kde.StatusNotifierItem-1234-1.
        name = names.substr(at, names.find('\'', at) - at);
        return true;
      },
      deadline);
  return name;
}

std::optional<std::string> gdbus_call(const std::string& destination, const std::string& object_path,
                                      const std::string& method, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"gdbus", "call", "--session", "--dest", destination, "--object-path", object_path,
                                "--method", method, "--timeout=5", "--"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string out = run_command(argv);
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<Geometry> window_geometry(const std::string& window) {
  std::istringstream out(run_command({"xdotool", "getwindowgeometry", "--shell", window}));
  Geometry geometry;
  std::string line;
  bool any = false;
  while (std::getline(out, line)) {
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (key == "X") geometry.x = value;
    if (key == "Y") geometry.y = value;
    // Only WIDTH marks success. Other keys missing from the output leave their fields as Geometry
    // has them.
    if (key == "WIDTH") geometry.width = value, any = true;
    if (key == "HEIGHT") geometry.height = value;
  }
  if (!any) return std::nullopt;
  return geometry;
}

bool window_is_viewable(const std::string& window) {
  return run_command({"xwininfo", "-id", window}).find("IsViewable") != std::string::npos;
}

bool window_is_minimized(const std::string& window) {
  return run_command({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

std::string active_window() {
  std::string id = run_command({"xdotool", "getactivewindow"});
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

}  // namespace e2e
