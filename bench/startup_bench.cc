// Start-up benchmark: QORVAL's demo build against a bare WebKitGTK window (the anchor), and
// Chromium's app mode where it is installed, all showing the same local chat page of 200 messages.
// Each run starts the program with fresh XDG data, cache, config and runtime folders and times
// launch -> "page loaded and two animation frames painted" (the page reports it to this program's
// server); 3 s later it sums the proportional memory (PSS) of the program's whole process tree.
// Programs are run in turn (A B A B ...), one warm-up round first, so that all see the same load.
// The last two lines are "startup ratio: R" and "memory ratio: R", QORVAL over the anchor.
//
//   bench-startup [--runs N] [--breakdown] [--also NAME=COMMAND]...
// --also adds a program to the rotation (COMMAND split at spaces; "{url}" becomes the page address),
// for example an older build or "anchor-off=build/bench-startup-anchor --compositing=off {url}".
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// QORVAL_DEMO_PORT comes from the build. The demo build gets no address argument, so the page must
// be served on the port it loads from.
constexpr int page_port = QORVAL_DEMO_PORT;  // the demo build's front end
// Pause after the paint report before memory is read, measured from the paint time and not from
// when the wait starts.
constexpr auto idle_delay = 3s;
// Longest wait from launch for the paint report before a run counts as failed.
constexpr auto paint_deadline = 30s;

// Builds the same 200-message page on every call, so every contestant loads identical content.
std::string chat_page() {
  static const char* const people[] = {"Ada", "Brian", "Chen", "Dara", "Emeka", "Farah", "Goran", "Hana"};
  static const char* const lines[] = {
      "Morning! Did the build go green overnight?",
      "Yes, all of it. The flaky test was a port clash, fixed now.",
      "Can someone review the release notes before lunch? I tidied the wording in the update section.",
      "On it.",
      "The screenshots in the design channel look great, especially the dark theme on the settings page.",
      "Reminder: retro at 4 pm, bring one thing that went well and one that did not.",
      "I pushed the branch with the new message list; scrolling is much smoother with long threads now, "
      "and the unread marker stays where it was.",
      "👍",
  };
  std::ostringstream html;
  html << R"(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>QORVAL</title><style>
:root { color-scheme: dark; }
* { box-sizing: border-box; }
body { margin: 0; height: 100vh; display: flex; font-family: system-ui, sans-serif; background: #0d1117; color: #e6edf3; }
nav { width: 240px; background: #0f141a; border-right: 1px solid #30363d; padding: 12px; }
nav div { padding: 8px 10px; border-radius: 6px; color: #8b9ab5; }
nav div.active { background: #6366f1; color: #fff; }
section { flex: 1; display: flex; flex-direction: column; min-width: 0; }
header { height: 44px; display: flex; align-items: center; padding: 0 16px; background: #161b22; border-bottom: 1px solid #30363d; font-weight: 700; }
#messages { flex: 1; overflow: auto; padding: 16px; display: flex; flex-direction: column; gap: 10px; }
.message { display: flex; gap: 10px; max-width: 70%; }
.avatar { width: 32px; height: 32px; border-radius: 50%; background: #30363d; display: flex; align-items: center; justify-content: center; font-weight: 700; flex: none; }
.bubble { padding: 8px 12px; border-radius: 12px; background: #161b22; line-height: 1.4; }
.name { font-size: .8rem; color: #8b9ab5; margin-bottom: 2px; }
.mine { align-self: flex-end; flex-direction: row-reverse; }
.mine .bubble { background: #6366f1; color: #fff; }
form { display: flex; gap: 8px; padding: 12px; border-top: 1px solid #30363d; }
input { flex: 1; padding: 10px 12px; border-radius: 8px; border: 1px solid #30363d; background: #0d1117; color: #e6edf3; }
</style></head><body>
<nav><div class="active"># general</div><div># design</div><div># releases</div><div># random</div></nav>
<section><header># general</header><div id="messages">
)";
  for (int i = 0; i < 200; ++i) {
    // Stepping by 5 modulo 8 visits all eight names (Ada, Farah, Chen, ...). Every fourth message
    // (i = 3, 7, ...) is "mine", 50 in all. Timestamps run from 9:10 up to i = 199 → 15:59.
    const char* person = people[(i * 5) % 8];
    const bool mine = i % 4 == 3;
    html << "<div class=\"message" << (mine ? " mine" : "") << "\"><div class=\"avatar\">" << person[0]
         << "</div><div class=\"bubble\"><div class=\"name\">" << person << " · " << 9 + i / 30 << ":"
         << (10 + i % 50) << "</div>" << lines[(i * 3) % 8] << "</div></div>\n";
  }
  // Scrolls to the newest message. After load, two nested animation frames pass before POST
  // /painted, so the time includes frames actually painted and not only the load event.
  html << R"(</div><form><input placeholder="Message #general"></form></section>
<script>
document.getElementById('messages').scrollTop = 1e9;
addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() =>
  fetch('/painted', {method: 'POST'}))));
</script></body></html>)";
  return html.str();
}

// argv[0] must be a path, because execve does not search PATH.
struct Contestant {
  std::string name;
  std::vector<std::string> argv;
};

// One measured run. Startup is wall time from just before fork to the paint report, and pss_mib
// sums the whole process tree after the idle delay.
struct Sample {
  double startup_ms = 0;
  double cpu_ms = 0;  // processor time the process tree had used when the page reported painting
  double pss_mib = 0;
  std::map<std::string, double> pss_by_process;  // MiB, summed per process name
};

// Splits at any whitespace. Blank text gives an empty vector, which --also rejects.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Returns the first executable match in PATH order. Empty PATH entries are skipped rather than
// read as the current folder.
std::optional<std::string> on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::istringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    fs::path candidate = fs::path(folder) / program;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// Parent of every process, from /proc/PID/stat.
std::map<pid_t, pid_t> parents() {
  // Maps pid to parent pid. A process that exits mid-scan leaves an empty line without ')' and is
  // skipped.
  std::map<pid_t, pid_t> result;
  for (const auto& entry : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent = 0;
    if (rest >> state >> parent) result[std::stoi(name)] = parent;
  }
  return result;
}

// Breadth-first over one snapshot: tree grows while it is walked, so each found pid's children are
// appended in turn. Root 100 with child 101, whose child is 102, gives [100, 101, 102]. Processes
// started after the snapshot are missing.
std::vector<pid_t> process_tree(pid_t root) {
  const auto parent_of = parents();
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, parent] : parent_of) {
      if (parent == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

std::string read_first_line(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// User and system time of a process, in milliseconds.
double cpu_ms(pid_t pid) {
  // Fields after the last ')' start at index 3 (state). Indexes 14 and 15 are user and system time
  // in clock ticks: 25 + 5 ticks at 100 ticks per second gives 300 ms. An unreadable process
  // counts as 0.
  std::string text = read_first_line("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index) {
    if (index == 14 || index == 15) ticks += std::atof(field.c_str());
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads Pss in kB from smaps_rollup. A process that cannot be read, or is gone, contributes 0.
double pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.starts_with("Pss:")) return std::atof(line.c_str() + 4);
  }
  return 0;
}

// Serves the chat page, records when the page first reports painting, and answers the demo build's
// release check with 204 so it finds no update.
class PageServer {
 public:
  PageServer() : page_(chat_page()) {
    server_.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(page_, "text/html; charset=utf-8");
    });
    server_.Post("/painted", [this](const httplib::Request&, httplib::Response& response) {
      auto none = Clock::time_point{};
      // The swap succeeds only while painted_ still holds the empty time point, so the first
      // report of a run wins and later ones are ignored. The atomic carries the time from the
      // server thread to the polling main thread.
      painted_.compare_exchange_strong(none, Clock::now());
      response.status = 204;
    });
    // The demo build asks its release endpoint here: no update.
    server_.Get("/releases/latest.json", [](const httplib::Request&, httplib::Response& response) {
      response.status = 204;
    });
  }
  // stop() lets listen_after_bind return, so the join cannot hang.
  ~PageServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool start() {
    // Fixed port, because the demo build's address is fixed. Returns false if the port is taken,
    // and then no thread starts.
    if (!server_.bind_to_port("127.0.0.1", page_port)) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return true;
  }
  // Must be called before each launch, or the previous run's paint time would end the wait at
  // once.
  void reset() { painted_ = Clock::time_point{}; }
  Clock::time_point painted() const { return painted_.load(); }
  static std::string url() { return "http://127.0.0.1:" + std::to_string(page_port) + "/"; }

 private:
  httplib::Server server_;
  std::string page_;
  std::thread thread_;
  std::atomic<Clock::time_point> painted_{};
};

// A started program in a process group of its own, with private XDG folders.
class Launched {
 public:
  explicit Launched(const std::vector<std::string>& argv) {
    // mkdtemp fills in the X's. On failure no process starts and pid_ stays -1, which run_once
    // treats as a failed run.
    char pattern[] = "/tmp/qorval-startup-XXXXXX";
    if (!mkdtemp(pattern)) return;
    home_ = pattern;
    for (const char* sub : {"data", "cache", "config", "runtime"}) fs::create_directory(home_ / sub);
    // The runtime folder is made owner-only, as the XDG base directory rules require of it.
    fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> environment;
    // Copies the environment minus the four XDG variables, then appends private ones, so each name
    // appears exactly once.
    for (char** variable = environ; *variable; ++variable) {
      const std::string text = *variable;
      if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with("XDG_CACHE_HOME=") &&
          !text.starts_with("XDG_CONFIG_HOME=") && !text.starts_with("XDG_RUNTIME_DIR=")) {
        environment.push_back(text);
      }
    }
    environment.push_back("XDG_DATA_HOME=" + (home_ / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (home_ / "cache").string());
    environment.push_back("XDG_CONFIG_HOME=" + (home_ / "config").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (home_ / "runtime").string());
    // These pointers point into argv and environment, which outlive the fork and exec below.
    std::vector<char*> args, env;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const auto& variable : environment) env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    const std::string log = (home_ / "stderr.log").string();

    // Taken just before fork, so start-up time includes process creation and exec.
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      // Both parent and child set the group, so the group exists whichever runs first, before the
      // parent can ever signal it.
      setpgid(0, 0);
      FILE* err = std::fopen(log.c_str(), "w");
      if (err) dup2(fileno(err), STDERR_FILENO);
      FILE* out = std::fopen("/dev/null", "w");
      if (out) dup2(fileno(out), STDOUT_FILENO);
      // stderr goes to the log shown on failure and stdout is discarded. If exec fails, _Exit(127)
      // leaves without flushing stdio buffers copied from the parent.
      execve(args[0], args.data(), env.data());
      std::_Exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);
  }

  ~Launched() {
    stop();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  // Reaps the child without blocking. exited_ remembers the reap, because a reaped pid cannot be
  // waited for again.
  bool alive() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }
  std::string stderr_text() const {
    std::ifstream in(home_ / "stderr.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Ends the whole group (the program and the helper processes it started) and waits until it is gone.
  void stop() {
    // A pid of -1 means no program was started or it was already stopped, so the destructor's
    // second call does nothing.
    if (pid_ <= 0) return;
    // The tree is read before signalling, so helpers that left the process group, or are
    // reparented once their parent dies, are still reached by pid.
    const auto tree = process_tree(pid_);
    kill(-pid_, SIGTERM);
    for (pid_t child : tree) kill(child, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    // alive() reaps the main child. An unreaped zombie would keep kill(-pid_, 0) succeeding until
    // the deadline.
    auto gone = [&] {
      alive();
      if (kill(-pid_, 0) == 0) return false;
      for (pid_t child : tree) {
        if (child != pid_ && kill(child, 0) == 0) return false;
      }
      return true;
    };
    while (!gone() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    // Anything left after 5 s gets SIGKILL and up to 5 s more.
    if (!gone()) {
      kill(-pid_, SIGKILL);
      for (pid_t child : tree) kill(child, SIGKILL);
      while (!gone() && Clock::now() < deadline + 5s) std::this_thread::sleep_for(20ms);
    }
    // Blocks only if the child was never reaped, so no zombie is left behind.
    if (!exited_) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  fs::path home_;
  pid_t pid_ = -1;
  bool exited_ = false;
  Clock::time_point started_;
};

// Polls each millisecond for the paint report. Timing out or the program exiting first prints its
// stderr and yields nothing. CPU time is summed right at the paint report. PSS is summed per tree
// after the idle delay and also grouped by process name.
std::optional<Sample> run_once(const Contestant& contestant, PageServer& server) {
  server.reset();
  Launched program(contestant.argv);
  if (program.pid() <= 0) return std::nullopt;
  const auto deadline = program.started() + paint_deadline;
  while (server.painted() == Clock::time_point{}) {
    if (Clock::now() > deadline || !program.alive()) {
      std::fprintf(stderr, "%s: the page did not report painting in time\n%s", contestant.name.c_str(),
                   program.stderr_text().c_str());
      return std::nullopt;
    }
    std::this_thread::sleep_for(1ms);
  }
  Sample sample;
  sample.startup_ms = std::chrono::duration<double, std::milli>(server.painted() - program.started()).count();
  for (pid_t pid : process_tree(program.pid())) sample.cpu_ms += cpu_ms(pid);
  // Sleeps until paint time plus the delay, so slow CPU sampling does not lengthen the idle time.
  std::this_thread::sleep_until(server.painted() + idle_delay);
  for (pid_t pid : process_tree(program.pid())) {
    const double mib = pss_kib(pid) / 1024.0;
    sample.pss_mib += mib;
    sample.pss_by_process[read_first_line("/proc/" + std::to_string(pid) + "/comm")] += mib;
  }
  return sample;
}

struct Summary {
  double median = 0, min = 0, max = 0;
};

// Sorts a copy. An even count averages the two middle values: [10, 20, 30, 40] gives 25. Empty
// input gives zeros.
Summary summarise(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool breakdown = false;
  // The demo and anchor binaries are expected next to this executable.
  const fs::path here = fs::canonical("/proc/self/exe").parent_path();
  std::vector<Contestant> contestants{
      {"QORVAL (demo build)", {(here / "qorval-demo").string()}},
      {"bare WebKitGTK window", {(here / "bench-startup-anchor").string(), PageServer::url()}},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      // atoi gives 0 for text that is not a number, so at least 1 run is made.
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--breakdown") {
      breakdown = true;
    } else if (arg == "--also" && i + 1 < argc) {
      const std::string contestant = argv[++i];
      const auto equals = contestant.find('=');
      if (equals == std::string::npos) return std::fprintf(stderr, "--also wants NAME=COMMAND\n"), 2;
      auto words = split(contestant.substr(equals + 1));
      for (auto& word : words) {
        // Only a word that is exactly {url} is replaced.
        if (word == "{url}") word = PageServer::url();
      }
      if (words.empty()) return std::fprintf(stderr, "--also wants NAME=COMMAND\n"), 2;
      contestants.push_back({contestant.substr(0, equals), words});
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--breakdown] [--also NAME=COMMAND]...\n", argv[0]);
      return 2;
    }
  }
  // The first of these names found on PATH is added, and only one.
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    if (auto chromium = on_path(name)) {
      contestants.push_back({"Chromium --app",
                             {*chromium, "--app=" + PageServer::url(), "--no-first-run", "--no-default-browser-check",
                              "--window-size=1280,800"}});
      // Chromium refuses to start as root with its sandbox.
      if (geteuid() == 0) contestants.back().argv.push_back("--no-sandbox");
      break;
    }
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "no display: run it through scripts/bench startup\n");
    return 1;
  }
  PageServer server;
  if (!server.start()) return std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", page_port), 1;

  std::vector<std::vector<Sample>> samples(contestants.size());
  // Round 0 is a warm-up, so runs + 1 rounds are made. Within each round every contestant runs
  // once in order. Any failed run ends the benchmark with 1.
  for (int round = 0; round <= runs; ++round) {
    for (std::size_t c = 0; c < contestants.size(); ++c) {
      auto sample = run_once(contestants[c], server);
      if (!sample) return 1;
      if (round > 0) samples[c].push_back(std::move(*sample));  // round 0 warms the caches up
      // A pause between launches gives the previous tree time to leave.
      std::this_thread::sleep_for(500ms);
    }
  }

  std::printf("start-up: launch -> page loaded and two frames painted; idle: PSS of the process tree %llds later\n",
              static_cast<long long>(idle_delay.count()));
  std::printf("%d runs each after a warm-up, alternating, fresh XDG folders every run; 200-message page\n\n", runs);
  std::printf("%-28s %26s %26s %12s\n", "", "launch -> painted (ms)", "idle PSS (MiB)", "CPU (ms)*");
  std::printf("%-28s %10s %15s %10s %15s %12s\n", "", "median", "min-max", "median", "min-max", "median");
  // Indexes 0 and 1 are always the demo build and the anchor, which the ratios at the end depend
  // on.
  std::vector<Summary> startup(contestants.size()), memory(contestants.size());
  for (std::size_t c = 0; c < contestants.size(); ++c) {
    std::vector<double> times, sizes, processor;
    for (const auto& sample : samples[c]) {
      times.push_back(sample.startup_ms);
      sizes.push_back(sample.pss_mib);
      processor.push_back(sample.cpu_ms);
    }
    startup[c] = summarise(times);
    memory[c] = summarise(sizes);
    char time_range[32], size_range[32];
    std::snprintf(time_range, sizeof time_range, "%.0f-%.0f", startup[c].min, startup[c].max);
    std::snprintf(size_range, sizeof size_range, "%.0f-%.0f", memory[c].min, memory[c].max);
    std::printf("%-28s %10.0f %15s %10.1f %15s %12.0f\n", contestants[c].name.c_str(), startup[c].median, time_range,
                memory[c].median, size_range, summarise(processor).median);
  }
  std::printf("* processor time (user + system) of the process tree until the page reported painting\n");
  if (breakdown) {
    std::printf("\nmedian PSS per process (MiB)\n");
    for (std::size_t c = 0; c < contestants.size(); ++c) {
      std::set<std::string> names;
      for (const auto& sample : samples[c]) {
        for (const auto& [name, mib] : sample.pss_by_process) names.insert(name);
      }
      std::printf("%s:", contestants[c].name.c_str());
      for (const auto& name : names) {
        std::vector<double> values;
        for (const auto& sample : samples[c]) {
          auto found = sample.pss_by_process.find(name);
          // A process name missing from a run counts as 0 MiB in that name's median.
          values.push_back(found == sample.pss_by_process.end() ? 0 : found->second);
        }
        std::printf("  %s %.1f", name.c_str(), summarise(values).median);
      }
      std::printf("\n");
    }
  }
  std::printf("\n");
  // From index 2 on are the --also programs and the browser, if found.
  for (std::size_t c = 2; c < contestants.size(); ++c) {
    std::printf("QORVAL over %s: startup %.2f, memory %.2f\n", contestants[c].name.c_str(),
                startup[0].median / startup[c].median, memory[0].median / memory[c].median);
  }
  std::printf("startup ratio: %.2f\n", startup[0].median / startup[1].median);
  std::printf("memory ratio: %.2f\n", memory[0].median / memory[1].median);
  return 0;
}
