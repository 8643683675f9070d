// The self-update in the real program: a copy of the test build in a scratch directory finds a
// newer release at start, the page installs it through the bridge, the directory is replaced and
// the new program starts with the same arguments. Failed installs leave the copy untouched.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Passed in at build time; the tests only use it to find the signing key under
// tests/data/update-key.
const fs::path source_dir = QORVAL_SOURCE_DIR;

// Every entry under the directory with its contents and permissions.
std::vector<std::string> snapshot(const fs::path& directory) {
  std::vector<std::string> entries;
  // Each entry becomes one line: its relative path, its permission bits as a number, then the
  // file's contents or "<dir>". Two snapshots therefore differ if any entry is added, removed,
  // rewritten or has its permissions changed.
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const auto perms = static_cast<int>(entry.status().permissions());
    entries.push_back(fs::relative(entry.path(), directory).string() + " " + std::to_string(perms) + " " +
                      (entry.is_regular_file() ? read_file(entry.path()) : "<dir>"));
  }
  // The directory iterator has no fixed order, so the lines are sorted; without this, two
  // snapshots of an unchanged tree could still compare unequal.
  std::ranges::sort(entries);
  return entries;
}

// The arguments of a running process, program name first.
std::vector<std::string> command_line(pid_t pid) {
  // /proc/<pid>/cmdline holds the arguments, each ended by a NUL byte.
  const std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // Splitting on NUL keeps empty arguments. For example, "p\0two words\0\0" gives "p", "two words"
  // and "", and then start reaches the end. If the text has no final NUL, the last piece runs to
  // the end.
  while (start < text.size()) {
    const auto end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return arguments;
}

// Processes started from `program`, other than `except`.
std::vector<pid_t> processes_of(const fs::path& program, pid_t except) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the all-digit entries of /proc are processes.
    if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    const pid_t pid = std::stoi(name);
    auto arguments = command_line(pid);
    // A process matches only when its argv[0] is exactly the program's path string. `except`
    // leaves out one known process, such as the one the test is already tracking.
    if (pid != except && !arguments.empty() && arguments[0] == program.string()) found.push_back(pid);
  }
  return found;
}

// The release endpoint of the test build: a manifest offering 0.22.0 (held back until the page
// listens), or 204 once the update has been fetched; the package and its signature.
class ReleaseServer {
 public:
  // Both handlers are registered before the port is bound. The constructor returns once the bind
  // is done, so the program can ask as soon as it starts.
  ReleaseServer() {
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
      // Every manifest request is counted, including those answered with 204.
      ++manifest_requests;
      // Once the package has been served, the manifest answers 204 with no body. The relaunched
      // program's own check therefore finds no newer release.
      if (package_fetched) {
        response.status = 204;
        return;
      }
      // This blocks the server thread for up to 20 seconds, until the page has subscribed to
      // "update-available", so the offer cannot be announced to a page that is not listening yet.
      // If the wait times out, the manifest is served anyway.
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 20s, [this] { return page_listening; });
      // The signature is read under the lock because serve() may replace it. The url points at
      // this same server.
      const Json manifest{{"version", "0.22.0"},
                          {"notes", "end-to-end"},
                          {"url", "http://127.0.0.1:" + std::to_string(release_port) + "/package.tar.gz"},
                          {"signature", signature}};
      response.set_content(manifest.dump(), "application/json");
    });
    server_.Get("/package.tar.gz", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      // An empty package gives 404, which is the "missing package" case. package_fetched is set
      // only when a package is actually sent.
      if (package.empty()) {
        response.status = 404;
        return;
      }
      package_fetched = true;
      response.set_content(package, "application/octet-stream");
    });
    // Binds the fixed release_port that the test build asks. A failed bind is recorded but does
    // not stop the fixture.
    EXPECT_TRUE(server_.bind_to_port("127.0.0.1", release_port));
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // Marks the page as listening and wakes any manifest handler still parked in wait_for, so
  // stopping the server is not held up by a 20-second timeout.
  ~ReleaseServer() {
    {
      std::lock_guard lock(mutex_);
      page_listening = true;
      changed_.notify_all();
    }
    server_.stop();
    thread_.join();
  }

  // Holds the manifest back until the page of the next start listens.
  void set_listening(bool listening) {
    std::lock_guard lock(mutex_);
    page_listening = listening;
    changed_.notify_all();
  }
  // Replaced under the same mutex the handlers read it with, so a request never sees a half-set
  // pair.
  void serve(std::string package_bytes, std::string signature_base64) {
    std::lock_guard lock(mutex_);
    package = std::move(package_bytes);
    signature = std::move(signature_base64);
  }

  // Atomic, because server threads write these while the test thread reads them.
  std::atomic<int> manifest_requests{0};
  std::atomic<bool> package_fetched{false};

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // page_listening, package and signature are guarded by mutex_.
  bool page_listening = false;
  std::string package;
  std::string signature;
};

// The page reports "listening" only after listen() has resolved, so that report means the event
// listener is registered. The event's payload (the version) is reported as it arrives.
constexpr const char* listening_page = R"(<h1>Chat</h1><script>
  (async () => {
    await window.__CANOPY__.event.listen('update-available', (event) => report('update-available', event.payload));
    report('listening', true);
  })();
</script>)";

class UpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One scratch tree per process id, cleared first so leftovers from an earlier run cannot
    // affect this one.
    root_ = artifact_dir() / ("update-" + std::to_string(getpid()));
    fs::remove_all(root_);
    // The directory an install replaces. Its parent is checked afterwards for leftover staging
    // entries.
    installed_ = root_ / "installed" / "QORVAL";
    fs::create_directories(installed_);
    fs::copy_file(built_program("qorval-test"), installed_ / "qorval-test");
    // A file only the old release has. If it is gone after installing, the directory was replaced
    // rather than merged.
    std::ofstream(installed_ / "old-file") << "0.21.0";

    // The new release: a copy of the program and a marker, packed by GNU tar and signed by minisign.
    const fs::path bundle = root_ / "package" / "QORVAL-0.22.0";
    fs::create_directories(bundle);
    fs::copy_file(built_program("qorval-test"), bundle / "qorval-test");
    std::ofstream(bundle / "marker") << "0.22.0";
    package_path_ = root_ / "package.tar.gz";
    // -C makes QORVAL-0.22.0 the archive's top entry. The paths are single-quoted for the shell.
    ASSERT_EQ(std::system(("tar -czf '" + package_path_.string() + "' -C '" + bundle.parent_path().string() +
                           "' QORVAL-0.22.0").c_str()),
              0);
    const fs::path signature = root_ / "package.tar.gz.sig";
    // minisign -S signs the file given by -m with the secret key given by -s, and writes the
    // signature to -x.
    run_command({"minisign", "-S", "-s", (source_dir / "tests/data/update-key/test.key").string(), "-m",
                 package_path_.string(), "-x", signature.string()});
    // -w0 keeps the base64 on one line, and that is how the manifest carries the signature.
    signature_ = run_command({"base64", "-w0", signature.string()});
    // An empty result means signing or encoding produced nothing.
    ASSERT_FALSE(signature_.empty()) << "minisign did not sign the package";

    server_.set_page("/", page(listening_page));
  }

  void TearDown() override {
    // A relaunched copy is not owned by app_, so any process of the installed program other than
    // app_'s own is killed first. Then app_ is stopped, and only then is the tree removed.
    for (pid_t pid : processes_of(installed_ / "qorval-test", app_ ? app_->pid() : -1)) kill(pid, SIGKILL);
    app_.reset();
    fs::remove_all(root_);
  }

  void start() {
    // This must be reset before launching. Otherwise a true left by an earlier start (the loop of
    // the failure test) would let the manifest through before the new page subscribes.
    release_.set_listening(false);
    app_ = std::make_unique<AppProcess>(
        AppProcess::Options{.program = installed_ / "qorval-test", .arguments = arguments_});
    // The "listening" report means this page has subscribed; only then is the held-back manifest
    // released.
    ASSERT_TRUE(server_.wait_report("listening", 30s)) << app_->stderr_text();
    release_.set_listening(true);
  }

  Json eval(const std::string& script) {
    auto value = server_.eval(script, 30s);
    EXPECT_TRUE(value) << "no answer from the page; stderr: " << app_->stderr_text();
    // On no answer, a plain string is returned, so comparisons fail and show a value instead of
    // dereferencing an empty optional.
    return value ? *value : Json("no answer");
  }

  // Null means no update is pending.
  Json pending_update() { return eval("return await window.__CANOPY_INTERNALS__.invoke('get_pending_update');"); }

  fs::path root_, installed_, package_path_;
  std::string signature_;
  // An argument with a space and an empty one, so the relaunch check proves arguments are passed
  // one for one, neither re-split nor dropped.
  const std::vector<std::string> arguments_{"--from-test", "two words", ""};
  PageServer server_{front_end_port};
  ReleaseServer release_;
  // Declared last, so it is destroyed first, before the servers the program talks to.
  std::unique_ptr<AppProcess> app_;
};

TEST_F(UpdateTest, InstallsTheOfferFoundAtStartAndRelaunchesWithTheSameArguments) {
  release_.serve(read_file(package_path_), signature_);
  start();
  // The event's payload is the offered version string.
  EXPECT_EQ(server_.wait_report("update-available", 30s), Json("0.22.0")) << app_->stderr_text();
  EXPECT_EQ(pending_update(), Json("0.22.0"));
  screenshot("update-offered");

  // The install is started without awaiting it, because the program exits to relaunch before it
  // can answer.
  EXPECT_EQ(eval(R"(
    window.__CANOPY_INTERNALS__.invoke('install_update').then(
        (value) => report('install-answered', value), (error) => report('install-failed', error));
    return 'sent';)"),
            Json("sent"));
  // Captured before exit, so the old process can be left out when looking for the relaunched one.
  const pid_t old_pid = app_->pid();
  EXPECT_EQ(app_->wait_exit(60s), 0) << app_->stderr_text();
  // Neither report should arrive, because the process is replaced instead of answering.
  EXPECT_TRUE(server_.reports("install-answered").empty());
  EXPECT_TRUE(server_.reports("install-failed").empty()) << server_.reports("install-failed")[0];

  // The directory holds the new release.
  EXPECT_EQ(read_file(installed_ / "marker"), "0.22.0");
  EXPECT_FALSE(fs::exists(installed_ / "old-file"));
  // Equal to the build's bytes, because the package carries a copy of the same build.
  EXPECT_EQ(read_file(installed_ / "qorval-test"), read_file(built_program("qorval-test")));
  // The parent must hold only the installed directory itself, with no staging or backup entries
  // left beside it.
  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(installed_.parent_path())) leftovers.push_back(entry.path().string());
  EXPECT_EQ(leftovers, std::vector<std::string>{installed_.string()});

  // The new program runs with the same arguments and loads the page again; its own check finds
  // nothing (204).
  std::vector<pid_t> relaunched;
  // Polls until a process of the installed program other than the old one appears; the assignment
  // inside the lambda keeps the list found.
  ASSERT_TRUE(wait_until([&] { return !(relaunched = processes_of(installed_ / "qorval-test", old_pid)).empty(); }, 20s));
  ASSERT_EQ(relaunched.size(), 1u);
  std::vector<std::string> expected{(installed_ / "qorval-test").string()};
  expected.insert(expected.end(), arguments_.begin(), arguments_.end());
  // argv must be the program path followed by arguments_ exactly, including the empty last one.
  EXPECT_EQ(command_line(relaunched[0]), expected);
  // The second "listening" report comes from the relaunched program's page.
  EXPECT_TRUE(wait_until([&] { return server_.reports("listening").size() == 2; }, 30s));
  // The relaunched program asked for the manifest again, and got 204 because the package had been
  // fetched.
  EXPECT_TRUE(wait_until([&] { return release_.manifest_requests >= 2; }, 20s));
  EXPECT_EQ(pending_update(), Json(nullptr));
  // Still only the first offer, so the relaunch's check produced no new one.
  EXPECT_EQ(server_.reports("update-available").size(), 1u);
  screenshot("update-relaunched");
}

TEST_F(UpdateTest, FailedInstallsLeaveTheProgramUntouchedAndThePendingUpdateEmpty) {
  std::string tampered = read_file(package_path_);
  // Flips one bit of the middle byte. The size stays the same, but the valid signature no longer
  // matches.
  tampered[tampered.size() / 2] ^= 0x01;
  const struct {
    const char* name;
    std::string package;
    std::string text;
  } cases[] = {
      {"missing package", "", "`Download request failed with status: 404 Not Found`"},
      {"bad signature", tampered, "The signature verification failed"},
  };
  // Taken once, before any attempt; every case must leave the tree byte for byte as it was.
  const auto before = snapshot(installed_.parent_path());
  for (const auto& [name, package, text] : cases) {
    SCOPED_TRACE(name);
    // Reports from the previous round are cleared, so they cannot satisfy this round's waits.
    server_.clear();
    server_.set_page("/", page(listening_page));
    // The signature is always the one for the untouched package; only the package changes between
    // cases.
    release_.serve(package, signature_);
    start();
    ASSERT_EQ(server_.wait_report("update-available", 30s), Json("0.22.0")) << app_->stderr_text();
    // Here the install is awaited, and the error text it rejects with is compared exactly.
    EXPECT_EQ(eval(R"(
      try { await window.__CANOPY_INTERNALS__.invoke('install_update'); return 'answered'; }
      catch (error) { return {error: error}; })"),
              (Json{{"error", text}}));
    EXPECT_EQ(pending_update(), Json(nullptr));
    EXPECT_EQ(snapshot(installed_.parent_path()), before);
    // A failed install leaves the program running.
    EXPECT_TRUE(app_->running());
    // Stops this instance before the next round starts its own.
    app_.reset();
  }
}

TEST_F(UpdateTest, PageApiInstallBeforeDownloadThrowsOnThePageSide) {
  release_.serve(read_file(package_path_), signature_);
  start();
  // Through the page-side Update object: install() before download() must throw in the page, and
  // download() reports its progress events.
  const auto result = eval(R"(
    const update = await window.__CANOPY__.updater.check({headers: {'X-From-Page': '1'}});
    let thrown = null;
    try { await update.install(); } catch (error) { thrown = error.message; }
    const events = [];
    await update.download((event) => events.push(event.event));
    await new Promise((resolve) => setTimeout(resolve, 300));
    await update.close();
    return {version: update.version, currentVersion: update.currentVersion, body: update.body, thrown, events};)");
  EXPECT_EQ(result["version"], "0.22.0");
  // The running build's own version.
  EXPECT_EQ(result["currentVersion"], "0.21.0");
  EXPECT_EQ(result["body"], "end-to-end");
  EXPECT_EQ(result["thrown"], "Update.install called before Update.download");
  ASSERT_TRUE(result["events"].is_array()) << result.dump();
  // Only the first and last events are fixed; progress events in between may vary in number.
  EXPECT_EQ(result["events"].front(), "Started");
  EXPECT_EQ(result["events"].back(), "Finished");
  // close() releases the update and does not end the program.
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace e2e
