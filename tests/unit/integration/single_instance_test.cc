// The single-instance socket: where it lives, the start-up probe, the listener's bounds and the
// facility that ties them to the application.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "headless_app.h"
#include "integration/single_instance.h"
#include "integration/single_instance_facility.h"

namespace {

namespace fs = std::filesystem;
using integration::HandOff;
using integration::Listener;
using integration::Probe;
using namespace std::chrono_literals;
using namespace std::string_literals;

// The user and group id that as_nobody switches to. Tests that need it run only as root.
constexpr uid_t nobody = 65534;

struct ScratchDirectory {
  fs::path path;
  // mkdtemp replaces the XXXXXX with unique characters and creates the directory with mode 0700.
  // The destructor removes it together with its contents.
  ScratchDirectory() {
    std::string pattern = "/tmp/qorval-si-XXXXXX";
    path = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { fs::remove_all(path); }
};

// Connects and writes raw bytes; keeps the connection open when asked.
int send_raw(const fs::path& path, const std::string& bytes, bool close_after = true) {
  // The result is -1 when connect fails, 0 once the bytes are sent and the socket closed, or the
  // still-open descriptor when close_after is false.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL keeps a listener that closes early from raising SIGPIPE in the test process.
    // The loop stops at the first failed send, and a partial send is not reported.
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  if (close_after) {
    close(fd);
    return 0;
  }
  return fd;
}

// A listener serving on its own thread, collecting what it was handed.
class Served {
 public:
  // Binds the socket, then serves on a thread of its own. The destructor calls stop before join,
  // since serve only returns once stopped.
  explicit Served(fs::path path) {
    auto bound = Listener::bind(path);
    EXPECT_TRUE(bound) << bound.error().message;
    listener_ = *bound;
    thread_ = std::thread([this] {
      // Each hand-off is stored under the mutex, and every waiter is woken to recheck the count.
      listener_->serve([this](HandOff hand_off) {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(hand_off));
        changed_.notify_all();
      });
    });
  }
  ~Served() {
    listener_->stop();
    thread_.join();
  }
  // True once at least count hand-offs have arrived; false when the deadline passes first.
  bool wait_for(std::size_t count, std::chrono::milliseconds deadline = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return received_.size() >= count; });
  }
  std::vector<HandOff> received() {
    std::lock_guard lock(mutex_);
    // A copy, so callers can compare it without holding the lock.
    return received_;
  }
  Listener& listener() { return *listener_; }

 private:
  std::shared_ptr<Listener> listener_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HandOff> received_;
};

TEST(SingleInstanceSocket, LivesInTheUsersOwnRuntimeDirectoryOrElseInTmp) {
  // Dots and dashes become underscores, and "_si.sock" is appended.
  EXPECT_EQ(integration::socket_file_name("com.qorval.app"), "com_qorval_app_si.sock");
  EXPECT_EQ(integration::socket_file_name("a-b.c_d"), "a_b_c_d_si.sock");

  ScratchDirectory scratch;
  const uid_t me = geteuid();
  // The runtime directory is used only when it is absolute, exists, is a directory, belongs to the
  // given uid and allows no access to others. A null, empty, relative, missing or non-directory
  // path, another owner or mode 0755 all give /tmp.
  EXPECT_EQ(integration::socket_directory(scratch.path.c_str(), me), scratch.path);
  EXPECT_EQ(integration::socket_directory(nullptr, me), "/tmp");
  EXPECT_EQ(integration::socket_directory("", me), "/tmp");
  EXPECT_EQ(integration::socket_directory("relative/dir", me), "/tmp");
  EXPECT_EQ(integration::socket_directory((scratch.path / "missing").c_str(), me), "/tmp");
  std::ofstream(scratch.path / "file") << "x";
  EXPECT_EQ(integration::socket_directory((scratch.path / "file").c_str(), me), "/tmp");
  EXPECT_EQ(integration::socket_directory(scratch.path.c_str(), me + 1), "/tmp");  // not the user's own
  chmod(scratch.path.c_str(), 0755);
  EXPECT_EQ(integration::socket_directory(scratch.path.c_str(), me), "/tmp");
  chmod(scratch.path.c_str(), 0700);
}

TEST(SingleInstanceProbe, TakesOverWhenNobodyListensAndHandsOffToAListener) {
  ScratchDirectory scratch;
  const auto path = scratch.path / "app_si.sock";
  // Nothing listening means take_over, whether there is no file, a regular file or a stale socket.
  EXPECT_EQ(integration::hand_off(path, "m").outcome, Probe::Outcome::take_over);  // no file

  std::ofstream(path) << "not a socket";
  EXPECT_EQ(integration::hand_off(path, "m").outcome, Probe::Outcome::take_over);
  fs::remove(path);

  {  // A stale socket left by an instance that was killed.
    // The Listener goes out of scope here without remove_file, so the socket file stays behind
    // with no one accepting on it.
    auto stale = Listener::bind(path);
    ASSERT_TRUE(stale);
  }
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(integration::hand_off(path, "m").outcome, Probe::Outcome::take_over);
  fs::remove(path);

  Served served(path);
  // The listener decodes the encoded message back into the same directory and argument list.
  const auto message = integration::encode_hand_off("/w", {"/usr/bin/qorval", "qorval://room/1"});
  EXPECT_EQ(integration::hand_off(path, message).outcome, Probe::Outcome::handed_off);
  ASSERT_TRUE(served.wait_for(1));
  EXPECT_EQ(served.received().at(0), (HandOff{"/w", {"/usr/bin/qorval", "qorval://room/1"}}));

  // This path is longer than a Unix socket address can hold, so the probe reports standalone and
  // bind fails.
  const fs::path too_long = scratch.path / std::string(200, 'x');
  EXPECT_EQ(integration::hand_off(too_long, "m").outcome, Probe::Outcome::standalone);
  EXPECT_FALSE(Listener::bind(too_long));
}

TEST(SingleInstanceListener, DropsBadMessagesAndGoesOnWithTheNext) {
  ScratchDirectory scratch;
  const auto path = scratch.path / "app_si.sock";
  Served served(path);
  // The socket file is created with owner read and write only, mode 0600.
  EXPECT_EQ((fs::status(path).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);

  // Five sends arrive in order, but only three hand-offs come out: two with an empty directory and
  // one empty argument, then the valid one. The listener keeps serving after each bad message.
  send_raw(path, "/d\0\0prog\0\xff"s);                                   // not UTF-8
  send_raw(path, std::string(10 * 1024 * 1024, 'a'));                   // over the size bound
  send_raw(path, "");                                                   // nothing at all
  send_raw(path, "no separator");
  send_raw(path, "/d\0\0prog\0qorval://x"s);
  ASSERT_TRUE(served.wait_for(3));
  // The pause lets any further, unexpected hand-off arrive, so the exact comparison below would
  // catch it.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(served.received(),
            (std::vector<HandOff>{{"", {""}}, {"", {""}}, {"/d", {"prog", "qorval://x"}}}));
}

TEST(SingleInstanceListener, AClientThatNeverClosesDoesNotHoldUpTheNextOne) {
  ScratchDirectory scratch;
  const auto path = scratch.path / "app_si.sock";
  Served served(path);
  // This client sends part of a message and stays connected. The listener gives up on it after
  // hand_off_read_time and drops what it had read.
  const int stuck = send_raw(path, "/d\0\0never"s, false);
  ASSERT_GE(stuck, 0);
  const auto started = std::chrono::steady_clock::now();
  send_raw(path, "/d\0\0next"s);
  ASSERT_TRUE(served.wait_for(1, integration::hand_off_read_time + 5s));
  EXPECT_EQ(served.received(), (std::vector<HandOff>{{"/d", {"next"}}}));
  // Only "next" arrives, and not before the read time has run out; the 100 ms allows for timer
  // slack.
  EXPECT_GE(std::chrono::steady_clock::now() - started, integration::hand_off_read_time - 100ms);
  close(stuck);
}

TEST(SingleInstanceListener, RemovesOnlyTheFileItBound) {
  ScratchDirectory scratch;
  const auto path = scratch.path / "app_si.sock";
  // remove_file deletes the path only while it is still the file this listener bound.
  // symlink_status is used so that the file's own presence is what gets checked.
  auto first = Listener::bind(path);
  ASSERT_TRUE(first);
  // Another instance replaced the file meanwhile: it stays.
  fs::remove(path);
  auto second = Listener::bind(path);
  ASSERT_TRUE(second);
  (*first)->remove_file();
  EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
  (*second)->remove_file();
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

// Runs the body in a child process as the user "nobody"; the child's exit status is returned.
int as_nobody(const std::function<int()>& body) {
  // The child drops the group before the user, because once the uid is no longer root setgid would
  // fail. It exits with 99 when either step fails; the parent returns 100 when the child did not
  // exit normally. _exit keeps the child from running the parent's exit handlers.
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(99);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(SingleInstanceListener, NeitherSideTrustsAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  ScratchDirectory scratch;
  // 0755 lets nobody reach the socket inside the scratch directory.
  chmod(scratch.path.c_str(), 0755);
  const auto path = scratch.path / "app_si.sock";
  Served served(path);
  chmod(path.c_str(), 0666);  // reachable, as a socket of another user may be

  // A client of another user is dropped by the listener...
  EXPECT_EQ(as_nobody([&] { return send_raw(path, "/d\0\0intruder"s) == 0 ? 0 : 1; }), 0);
  // ...and a client never hands its arguments to another user's listener.
  EXPECT_EQ(as_nobody([&] {
              // Seeing a listener run by root, the probe as nobody reports standalone instead of
              // sending.
              return integration::hand_off(path, "/d\0\0secret"s).outcome == Probe::Outcome::standalone ? 0 : 1;
            }),
            0);
  send_raw(path, "/d\0\0mine"s);
  ASSERT_TRUE(served.wait_for(1));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(served.received(), (std::vector<HandOff>{{"/d", {"mine"}}}));
}

// Records the run events a facility sees.
class RunEvents final : public shell::Facility {
 public:
  std::string_view name() const override { return "run-events"; }
  // Only opened events are kept, one URL list per event.
  void on_run_event(shell::App&, const shell::RunEvent& event) override {
    if (event.kind == shell::RunEvent::Kind::opened) opened.push_back(event.urls);
  }
  std::vector<std::vector<std::string>> opened;
};

// The first app binds the socket. The second app's facility hands off its message and calls
// exit_after_hand_off. The first app then gets the callback with all four arguments and the
// directory, and one opened event with only the qorval links, in order.
TEST(SingleInstanceFacility, ASecondLaunchHandsOverAndTheFirstShowsItsWindowAndOpensItsLinks) {
  ScratchDirectory scratch;
  const auto path = scratch.path / "com_qorval_app_si.sock";
  struct Received {
    std::mutex mutex;
    std::vector<std::pair<std::vector<std::string>, std::string>> calls;
  };
  auto received = std::make_shared<Received>();
  std::vector<std::unique_ptr<shell::Facility>> facilities;
  facilities.push_back(integration::make_single_instance_facility(
      [received](shell::App&, const std::vector<std::string>& arguments, const std::string& directory) {
        std::lock_guard lock(received->mutex);
        received->calls.emplace_back(arguments, directory);
      },
      {.socket_path = path}));
  auto events = std::make_unique<RunEvents>();
  // A raw pointer is kept because ownership moves into the app; it stays valid while first.app
  // lives.
  RunEvents* opened = events.get();
  facilities.push_back(std::move(events));
  auto first = integration_test::headless_app(std::move(facilities));
  ASSERT_TRUE(first.app);
  ASSERT_TRUE(fs::exists(path));

  bool exited = false;
  std::vector<std::unique_ptr<shell::Facility>> second_facilities;
  second_facilities.push_back(integration::make_single_instance_facility(
      nullptr, {.socket_path = path,
                .message = integration::encode_hand_off("/home/u", {"/usr/bin/qorval", "qorval://room/1", "--x",
                                                                    "qorval://room/2"}),
                .exit_after_hand_off = [&exited] { exited = true; }}));
  auto second = integration_test::headless_app(std::move(second_facilities));
  EXPECT_TRUE(exited);

  ASSERT_TRUE(shell::headless::HeadlessBackend::wait_for([&] { return !opened->opened.empty(); }));
  EXPECT_EQ(opened->opened, (std::vector<std::vector<std::string>>{{"qorval://room/1", "qorval://room/2"}}));
  {
    std::lock_guard lock(received->mutex);
    ASSERT_EQ(received->calls.size(), 1u);
    EXPECT_EQ(received->calls[0].second, "/home/u");
    EXPECT_EQ(received->calls[0].first.size(), 4u);
  }

  // A plain second launch only shows the window: no links, no "opened" event.
  EXPECT_EQ(integration::hand_off(path, integration::encode_hand_off("/", {"/usr/bin/qorval", "/home/u/file.txt"})).outcome,
            Probe::Outcome::handed_off);
  ASSERT_TRUE(shell::headless::HeadlessBackend::wait_for([&] {
    std::lock_guard lock(received->mutex);
    return received->calls.size() == 2;
  }));
  shell::headless::HeadlessBackend::drain();
  EXPECT_EQ(opened->opened.size(), 1u);

  // Once the exit has been drained, the socket file is gone.
  first.app->request_exit(0);
  shell::headless::HeadlessBackend::drain();
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(SingleInstanceFacility, AStandaloneProcessLeavesTheOtherInstancesFileAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  ScratchDirectory scratch;
  chmod(scratch.path.c_str(), 0755);
  const auto path = scratch.path / "com_qorval_app_si.sock";
  Served other(path);  // stands for another user's instance
  // The file is handed to nobody, yet the listener behind it runs as root. The child's standalone
  // run must exit in order and leave the file in place.
  ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
  const int status = as_nobody([&] {
    // As nobody, root's listener is another user's: run standalone, then exit in order.
    std::vector<std::unique_ptr<shell::Facility>> facilities;
    facilities.push_back(integration::make_single_instance_facility(nullptr, {.socket_path = path}));
    auto standalone = integration_test::headless_app(std::move(facilities));
    // 2 marks a failed build in the child.
    if (!standalone.app) return 2;
    standalone.app->request_exit(0);
    shell::headless::HeadlessBackend::drain();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
}

}  // namespace
