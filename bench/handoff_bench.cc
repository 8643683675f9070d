// How long a second launch takes to bring the running instance's window forward, beside the
// floor: a program linked against the same GTK and WebKitGTK libraries that ends as soon as main
// runs. Each round gives the focus to another window, starts a second launch and waits until the
// window manager reports the running instance's window active again.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Number of focus-away and relaunch rounds. Failed rounds are skipped, so the medians can rest on
// fewer samples than this.
constexpr int rounds = 15;

// Works like bench::ensure_display but also needs a D-Bus session bus. With DISPLAY set but no bus
// address, it still re-runs under xvfb-run, with dbus-run-session wrapping the command. The marker
// variable prevents a second re-run.
void ensure_desktop(char** argv) {
  if (std::getenv("QORVAL_BENCH_UNDER_XVFB")) return;
  if (std::getenv("DISPLAY") && std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  setenv("QORVAL_BENCH_UNDER_XVFB", "1", 1);
  std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                          const_cast<char*>("-screen 0 1920x1080x24"), const_cast<char*>("dbus-run-session"),
                          const_cast<char*>("--")};
  for (char** arg = argv; *arg; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
  std::fprintf(stderr, "no display, and xvfb-run cannot be started\n");
  std::exit(1);
}

// Forks and runs argv with PATH lookup, then returns the child pid at once without waiting. With
// quiet set, the child's stderr goes to /dev/null. A failed exec ends the child with status 127,
// which wait_for_exit reports like any other exit code.
pid_t start(const std::vector<std::string>& argv, bool quiet = true) {
  const pid_t child = fork();
  if (child == 0) {
    if (quiet) {
      FILE* null = std::fopen("/dev/null", "w");
      if (null) dup2(fileno(null), STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit, not exit, so the forked child skips the parent's atexit handlers and does not flush
    // copied stdio buffers.
    _exit(127);
  }
  return child;
}

int wait_for_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // Returns the exit code on a normal exit, otherwise 128 plus the signal number, following the
  // shell convention; SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Keeps one X connection for reading EWMH root-window properties: the active window and the
// process that owns a window. Selecting PropertyChangeMask on the root makes the server send an
// event when those properties change, and that event wakes the select in wait_active.
class Desktop {
 public:
  Desktop() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    active_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
  }
  ~Desktop() {
    if (display_) XCloseDisplay(display_);
  }
  // Callers must check this first: every other member uses display_ without a null check.
  explicit operator bool() const { return display_ != nullptr; }

  // A plain window of the benchmark's own, to take the focus away from the program.
  Window make_other_window() {
    Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 200, 0, 0, 0xffffff);
    XMapWindow(display_, window);
    XFlush(display_);
    return window;
  }

  // Returns nothing when _NET_ACTIVE_WINDOW is missing or not a single window. It may return 0
  // (None) when nothing is focused, and the callers treat that as no window.
  std::optional<Window> active() {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::optional<Window> window;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), active_, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1) {
      window = *reinterpret_cast<Window*>(data);
    }
    if (data) XFree(data);
    return window;
  }

  // EWMH window managers set _NET_SUPPORTING_WM_CHECK on the root window. When it is absent, main
  // assumes no window manager is running.
  bool window_manager_running() {
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success && data && count == 1;
    if (data) XFree(data);
    return found;
  }

  std::optional<pid_t> pid_of(Window window) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::optional<pid_t> pid;
    if (XGetWindowProperty(display_, window, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1) {
      // Xlib hands back format-32 property data as an array of longs, hence the unsigned long
      // read.
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }

  // Waits until the active window is one of the process, reading property changes as they come.
  bool wait_active(pid_t pid, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
      // Queued events are discarded. They only wake the loop, and the actual state is re-read from
      // the properties below.
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
      }
      if (auto window = active(); window && *window && pid_of(*window) == pid) return true;
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      const int fd = ConnectionNumber(display_);
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(fd, &ready);
      // Each wait lasts at most 2000 microseconds, so a missed or unrelated event adds at most
      // about 2 ms of delay before the property is read again.
      timeval wait{0, static_cast<suseconds_t>(std::min<long long>(left.count(), 2000))};
      select(fd + 1, &ready, nullptr, nullptr, &wait);
    }
  }

  // Polls every 5 ms until the active window no longer belongs to pid. It also returns true when
  // nothing is active or the owner is unknown.
  bool wait_inactive(pid_t pid, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (Clock::now() < end) {
      auto window = active();
      if (!window || !*window || pid_of(*window) != pid) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

 private:
  Display* display_;
  Atom active_ = None;
  Atom pid_atom_ = None;
};

// Takes the upper median: with 4 sorted values, index 2 is the larger middle one. The input must
// not be empty. main checks hand_offs, and floors gains one entry for every entry added to
// hand_offs.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int, char** argv) {
  ensure_desktop(argv);
  // The measured program and the floor program are expected beside this benchmark's own
  // executable.
  const fs::path build = fs::canonical("/proc/self/exe").parent_path();
  const std::string program = (build / "qorval-test").string();
  const std::string floor_program = (build / "bench-handoff-floor").string();

  // A home and runtime directory of the benchmark's own.
  char scratch_pattern[] = "/tmp/qorval-bench-XXXXXX";
  // mkdtemp rewrites the XXXXXX in scratch_pattern in place and returns that buffer.
  const fs::path scratch = mkdtemp(scratch_pattern);
  fs::create_directories(scratch / "run");
  // The XDG base directory specification requires the runtime directory to be owned by the user
  // with mode 0700, which replace sets here.
  fs::permissions(scratch / "run", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", scratch.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  setenv("NO_AT_BRIDGE", "1", 1);

  Desktop desktop;
  if (!desktop) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  pid_t window_manager = -1;
  // Starts openbox only when no window manager answers, then waits up to 10 s. The run continues
  // even if openbox never appears.
  if (!desktop.window_manager_running()) {
    window_manager = start({"openbox", "--sm-disable"});
    const auto end = Clock::now() + 10s;
    while (!desktop.window_manager_running() && Clock::now() < end) std::this_thread::sleep_for(20ms);
  }

  const pid_t first = start({program});
  // This first launch becomes the running instance. Every later round waits for focus to come back
  // to this pid's window.
  if (!desktop.wait_active(first, 30s)) {
    std::fprintf(stderr, "the running instance's window did not come up\n");
    kill(first, SIGKILL);
    return 1;
  }
  std::this_thread::sleep_for(1s);  // let the page settle
  // xdotool takes the window id as a decimal string.
  const std::string other = std::to_string(desktop.make_other_window());

  std::vector<double> hand_offs, floors;
  for (int round = 0; round < rounds; ++round) {
    // Another window takes the focus, then the program is launched again.
    wait_for_exit(start({"xdotool", "windowactivate", "--sync", other}));
    if (!desktop.wait_inactive(first, 5s)) {
      std::fprintf(stderr, "the program's window kept the focus\n");
      break;
    }
    std::this_thread::sleep_for(100ms);
    const auto started = Clock::now();
    const pid_t second = start({program, "--bench"});
    // Timing stops when the first instance's window is active again. The second process's exit is
    // not part of the measurement.
    const bool shown = desktop.wait_active(first, 10s);
    const double elapsed = milliseconds_since(started);
    // The second launch is reaped after timing. A nonzero status discards the round even if the
    // window was shown.
    const int status = wait_for_exit(second);
    if (!shown || status != 0) {
      std::fprintf(stderr, "round %d: window %s, second launch ended with %d\n", round, shown ? "shown" : "not shown",
                   status);
      continue;
    }
    hand_offs.push_back(elapsed);

    const auto floor_started = Clock::now();
    // The floor is measured inside the same round, right after the hand-off, so both samples see
    // similar machine load.
    wait_for_exit(start({floor_program}));
    floors.push_back(milliseconds_since(floor_started));
  }

  kill(first, SIGTERM);
  wait_for_exit(first);
  if (window_manager > 0) {
    kill(window_manager, SIGTERM);
    wait_for_exit(window_manager);
  }
  fs::remove_all(scratch);
  if (hand_offs.empty()) return 1;

  const double hand_off = median(hand_offs);
  const double floor = median(floors);
  std::printf("rounds: %zu\n", hand_offs.size());
  std::printf("second launch to the running window focused, median: %.1f ms (min %.1f, max %.1f)\n", hand_off,
              *std::min_element(hand_offs.begin(), hand_offs.end()),
              *std::max_element(hand_offs.begin(), hand_offs.end()));
  std::printf("floor, start to exit of a bare program with the same libraries, median: %.1f ms\n", floor);
  // Hand-off median divided by floor median: e.g. 120 ms over 40 ms prints 3.00.
  std::printf("handoff ratio: %.2f\n", hand_off / floor);
  return 0;
}
