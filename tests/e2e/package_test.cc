// The packages that scripts/package makes, used as a user would: the .deb is installed with dpkg
// into a private view of /usr (an overlay in a mount namespace of its own, with a private dpkg
// database), the desktop entry is validated, the program is started through gtk-launch and sent a
// link with xdg-open, updates itself from the update package of the next release, and is removed
// again without leaving a file behind. Bad keys and versions fail before anything is written.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path source_dir = QORVAL_SOURCE_DIR;

// scripts/package with the test build's ports, packing beside this build folder.
CommandOutcome package(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), (source_dir / "scripts/package").string());
  arguments.push_back("-DQORVAL_TEST_PORT_BASE=" + std::to_string(QORVAL_TEST_PORT_BASE));
  return run_command_outcome(arguments, {.with_stderr = true, .environment = {{"QORVAL_BUILD_DIR", QORVAL_BUILD_DIR}}});
}

// Processes of the installed program (started as /usr/bin/qorval, or relaunched from its install
// location after an update).
std::vector<pid_t> installed_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    const std::string command = read_file(entry.path() / "cmdline");
    const std::string program = command.substr(0, command.find('\0'));
    if (program == "/usr/bin/qorval" || program == "/usr/lib/qorval/qorval") found.push_back(std::stoi(name));
  }
  return found;
}

// A private view of /usr: an overlay whose upper folder collects every change, in a mount
// namespace held open by a sleeping process; commands run inside it through nsenter.
class PrivateSystem {
 public:
  explicit PrivateSystem(const fs::path& dir) : dir_(dir) {
    fs::remove_all(dir_);
    for (const char* sub : {"upper", "work", "dpkg/info", "dpkg/updates", "dpkg/triggers"}) fs::create_directories(dir_ / sub);
    std::ofstream(dir_ / "dpkg/status");
    const bool root = geteuid() == 0;
    const std::string mount = "mount -t overlay overlay -o lowerdir=/usr,upperdir=" + (dir_ / "upper").string() +
                              ",workdir=" + (dir_ / "work").string() + " /usr && touch " + (dir_ / "ready").string() +
                              " && exec sleep 100000";
    std::vector<std::string> argv{"unshare", "-m", "--propagation", "private"};
    if (!root) argv.insert(argv.begin() + 1, "-r");
    argv.insert(argv.end(), {"sh", "-c", mount});
    holder_ = fork();
    if (holder_ == 0) {
      std::vector<char*> args;
      for (auto& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    ready_ = wait_until([this] { return fs::exists(dir_ / "ready"); }, 10s);
    enter_ = {"nsenter", "-t", std::to_string(holder_), "-m"};
    if (!root) enter_.insert(enter_.begin() + 3, "-U");
    enter_.push_back("--");
  }
  ~PrivateSystem() {
    for (pid_t pid : installed_processes()) kill(pid, SIGKILL);
    kill(holder_, SIGKILL);
    waitpid(holder_, nullptr, 0);
    fs::remove_all(dir_);
  }

  bool ready() const { return ready_; }
  const std::vector<std::string>& enter() const { return enter_; }
  CommandOutcome run_inside(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), enter_.begin(), enter_.end());
    return run_command_outcome(argv, {.with_stderr = true});
  }
  CommandOutcome dpkg(std::vector<std::string> arguments) const {
    std::vector<std::string> argv{"dpkg", "--admindir=" + (dir_ / "dpkg").string(), "--log=/dev/null", "--force-depends"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_inside(argv);
  }
  // Files (not folders, not removal markers) that the overlay holds beyond the real /usr.
  std::vector<std::string> changed_files() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "upper")) {
      if (entry.is_regular_file() || entry.is_symlink()) files.push_back(fs::relative(entry.path(), dir_ / "upper").string());
    }
    std::ranges::sort(files);
    return files;
  }
  fs::path upper(const std::string& path) const { return dir_ / "upper" / path; }

 private:
  fs::path dir_;
  pid_t holder_ = -1;
  bool ready_ = false;
  std::vector<std::string> enter_;
};

// Releases 0.21.0 and 0.22.0 of the test build, packed once for every case.
struct Releases {
  fs::path current, next;
  std::string failure;
};

const Releases& releases() {
  static const Releases made = [] {
    Releases result;
    result.current = artifact_dir() / "package-0.21.0";
    result.next = artifact_dir() / "package-0.22.0";
    const std::string base_url = "http://127.0.0.1:" + std::to_string(release_port) + "/";
    for (const auto& [dir, version] : {std::pair{result.current, "0.21.0"}, std::pair{result.next, "0.22.0"}}) {
      fs::remove_all(dir);
      const auto outcome = package({"--variant", "test", "--version", version, "--base-url", base_url, "--output", dir.string()});
      if (outcome.status != 0) result.failure += "scripts/package " + std::string(version) + ":\n" + outcome.output;
    }
    return result;
  }();
  return made;
}

constexpr const char* chat_page = R"(<h1>Chat</h1><script>
  (async () => {
    await window.__CANOPY__.event.listen('deep-link://new-url', (event) => report('deep-link', event.payload));
    report('listening', true);
  })();
</script>)";

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(releases().failure.empty()) << releases().failure;
    system_ = std::make_unique<PrivateSystem>(artifact_dir() / ("system-" + std::to_string(getpid())));
    ASSERT_TRUE(system_->ready()) << "no private mount namespace with an overlay on /usr";
    std::string runtime = "/tmp/qorval-e2e-run-XXXXXX";  // short: socket paths are limited
    ASSERT_NE(mkdtemp(runtime.data()), nullptr);
    runtime_ = runtime;
    server_.set_page("/", page(chat_page));
  }
  void TearDown() override {
    launched_.clear();
    system_.reset();
    fs::remove_all(runtime_);
  }

  void install(const fs::path& release_dir) {
    const auto deb = release_dir / "qorval_0.21.0_amd64.deb";
    const auto installed = system_->dpkg({"-i", deb.string()});
    ASSERT_EQ(installed.status, 0) << installed.output;
  }

  // Runs a desktop command inside the private system, as the session would.
  AppProcess& launch(const std::string& program, std::vector<std::string> arguments) {
    launched_.push_back(std::make_unique<AppProcess>(AppProcess::Options{
        .program = program, .arguments = std::move(arguments), .prefix = system_->enter(),
        .environment = {{"XDG_RUNTIME_DIR", runtime_.string()}}}));
    return *launched_.back();
  }

  Json eval(const std::string& script) {
    auto value = server_.eval(script, 30s);
    EXPECT_TRUE(value) << "no answer from the page";
    return value ? *value : Json("no answer");
  }

  // Quits through the page and waits until no installed process is left.
  void quit() {
    server_.eval("window.__CANOPY_INTERNALS__.invoke('quit_app'); return true;", 10s);
    EXPECT_TRUE(wait_until([] { return installed_processes().empty(); }, 20s));
  }

  // Removes the package; nothing of it may remain, and the desktop's databases forget it.
  void remove_cleanly() {
    const auto purged = system_->dpkg({"--purge", "qorval"});
    ASSERT_EQ(purged.status, 0) << purged.output;
    for (const auto& file : system_->changed_files()) {
      EXPECT_EQ(file.find("qorval"), std::string::npos) << file << " is left behind";
      EXPECT_EQ(read_file(system_->upper(file)).find("com.qorval.app"), std::string::npos) << file << " still names QORVAL";
    }
  }

  PageServer server_{front_end_port};
  std::unique_ptr<PrivateSystem> system_;
  fs::path runtime_;
  std::vector<std::unique_ptr<AppProcess>> launched_;
};

TEST_F(PackageTest, InstallsStartsFromTheLauncherOpensQorvalLinksAndRemovesCleanly) {
  install(releases().current);
  EXPECT_EQ(read_file(system_->upper("share/applications/com.qorval.app.desktop")),
            read_file(source_dir / "packaging/com.qorval.app.desktop"));
  const auto valid = system_->run_inside({"desktop-file-validate", "/usr/share/applications/com.qorval.app.desktop"});
  EXPECT_EQ(valid.status, 0) << valid.output;
  // The maintainer script registered the link handler with the desktop.
  EXPECT_NE(read_file(system_->upper("share/applications/mimeinfo.cache")).find("x-scheme-handler/qorval=com.qorval.app.desktop"),
            std::string::npos);

  launch("gtk-launch", {"com.qorval.app"});
  ASSERT_TRUE(server_.wait_report("listening", 30s)) << launched_.back()->stderr_text();
  EXPECT_EQ(eval("return await window.__CANOPY_INTERNALS__.invoke('plugin:app|bundle_type');"), "deb");
  // The window is grouped under the desktop entry.
  const std::string window = run_command({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^QORVAL$"});
  ASSERT_FALSE(window.empty());
  EXPECT_NE(run_command({"xprop", "-id", window.substr(0, window.find('\n')), "WM_CLASS"})
                .find("\"com.qorval.app\", \"com.qorval.app\""),
            std::string::npos);
  screenshot("package-launched");

  // A link opened anywhere on the desktop reaches the running program's page.
  auto& opener = launch("xdg-open", {"qorval://channel/design"});
  EXPECT_EQ(opener.wait_exit(20s), 0) << opener.stderr_text();
  EXPECT_EQ(server_.wait_report("deep-link", 20s), Json::array({"qorval://channel/design"}));
  EXPECT_EQ(installed_processes().size(), 1u);

  quit();
  remove_cleanly();
  EXPECT_FALSE(fs::exists(system_->upper("lib/qorval")));
}

TEST_F(PackageTest, TheInstalledReleaseUpdatesItselfToTheNextFromTheUpdatePackage) {
  install(releases().current);
  // The release host: the next release's package and signature as scripts/package made them, and
  // its manifest with the Debian entry only, which a packaged program must ask for.
  const auto hosted = artifact_dir() / ("hosted-" + std::to_string(getpid()));
  fs::remove_all(hosted);
  fs::copy(releases().next, hosted);
  auto manifest = Json::parse(read_file(hosted / "latest.json"));
  ASSERT_EQ(manifest["platforms"].erase("linux-x86_64"), 1u);
  ASSERT_TRUE(manifest["platforms"].contains("linux-x86_64-deb"));
  std::ofstream(hosted / "latest.json") << manifest.dump();
  httplib::Server host;
  ASSERT_TRUE(host.set_mount_point("/", hosted.string()));
  ASSERT_TRUE(host.bind_to_port("127.0.0.1", release_port));
  std::thread serving([&host] { host.listen_after_bind(); });

  launch("gtk-launch", {"com.qorval.app"});
  ASSERT_TRUE(server_.wait_report("listening", 30s)) << launched_.back()->stderr_text();
  // The check at start finds the next release (the page may have missed its event).
  EXPECT_TRUE(wait_until([this] { return eval("return await window.__CANOPY_INTERNALS__.invoke('get_pending_update');") == "0.22.0"; }, 30s));
  eval("window.__CANOPY_INTERNALS__.invoke('install_update'); return true;");

  // The program restarts into the new release from its install location.
  EXPECT_TRUE(wait_until([this] { return server_.reports("listening").size() == 2; }, 60s));
  EXPECT_EQ(eval("return await window.__CANOPY_INTERNALS__.invoke('get_pending_update');"), Json(nullptr));
  const auto unpacked = artifact_dir() / ("next-" + std::to_string(getpid()));
  fs::create_directories(unpacked);
  run_command({"tar", "-xzf", (releases().next / "qorval-0.22.0-linux-x86_64.tar.gz").string(), "-C", unpacked.string()});
  EXPECT_EQ(read_file(system_->upper("lib/qorval/qorval")), read_file(unpacked / "qorval/qorval"));
  fs::remove_all(unpacked);
  screenshot("package-updated");

  quit();
  host.stop();
  serving.join();
  fs::remove_all(hosted);
  remove_cleanly();
}

TEST(PackageScript, RefusesBadKeysAndVersionsWithoutWritingAnything) {
  const auto output = artifact_dir() / ("dist-" + std::to_string(getpid()));
  fs::remove_all(output);
  const auto not_a_key = artifact_dir() / "not-a-key.key";
  std::ofstream(not_a_key) << "untrusted comment: nothing\nAAAA\n";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--version", "1.2"}, "version \"1.2\" is not a semantic version"},
      {{"--version", "1.2.3.4"}, "is not a semantic version"},
      {{"--version", "v1.2.3"}, "is not a semantic version"},
      {{"--key", (artifact_dir() / "missing.key").string()}, "is not a readable file"},
      {{"--key", not_a_key.string()}, "is not a usable minisign secret key"},
      {{"--variant", "test", "--key", (source_dir / "demo/update-key/demo.key").string()},
       "is not the secret half of the test build's update key"},
      {{"--variant", "beta"}, "unknown variant"},
  };
  for (const auto& [arguments, message] : cases) {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--output", output.string()});
    const auto outcome = package(all);
    EXPECT_NE(outcome.status, 0) << arguments[0];
    EXPECT_NE(outcome.output.find(message), std::string::npos) << outcome.output;
    EXPECT_FALSE(fs::exists(output)) << arguments[0];
  }
  fs::remove(not_a_key);
}

}  // namespace
}  // namespace e2e
