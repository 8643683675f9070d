/*
 * Builds, for each test, a headless application with the updater facility and a local HTTP test
 * server, and provides helpers that drive it the way the page in window "main" would. SetUp
 * creates a scratch directory holding a placeholder installed program and points the updater's
 * endpoints and public key at the server and the fixture files. It then builds the app, opens the
 * window and drains pending work. call wraps a command in an invocation whose respond callback
 * fulfils a promise, then pumps main-thread work through drain_until until the answer arrives or
 * the deadline passes. channel_messages pulls the message payloads out of the scripts evaluated in
 * the web view, and TearDown drains once more before releasing the app, the server and the scratch
 * directory.
 */
#include "tests/unit/updater/updater_fixture.h"

#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "app/commands.h"
#include "bridge/install.h"
#include "config/embedded_context.h"
#include "shell/main_thread.h"
#include "update/page/updater_facility.h"
#include "update/pending_update.h"

namespace updater_test {
namespace {

// Records the run events the application delivers to its facilities.
class RunEventProbe final : public shell::Facility {
 public:
  // The probe keeps references to the fixture's mutex and vector, so they must outlive it;
  // TearDown resets the app before the fixture's members are destroyed.
  RunEventProbe(std::mutex& mutex, std::vector<shell::RunEvent::Kind>& events) : mutex_(mutex), events_(events) {}
  std::string_view name() const override { return "probe"; }
  void on_run_event(shell::App&, const shell::RunEvent& event) override {
    // Appends under the fixture's mutex, so any reader that takes the same lock sees a consistent
    // vector.
    std::lock_guard lock(mutex_);
    events_.push_back(event.kind);
  }

 private:
  std::mutex& mutex_;
  std::vector<shell::RunEvent::Kind>& events_;
};

}  // namespace

fs::path fixture(const std::string& name) { return fs::path(UPDATER_FIXTURE_DIR) / name; }

std::string read_text(const fs::path& path) {
  // Binary mode keeps the bytes unchanged. A missing file gives an empty string, because the
  // iterators compare equal straight away.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& directory) {
  std::vector<std::pair<std::string, std::string>> files;
  // Paths are stored relative to the root so that trees under different roots compare equal, and
  // directories are recorded as "<dir>" so that empty ones still count.
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    files.emplace_back(fs::relative(entry.path(), directory).string(),
                       entry.is_regular_file() ? read_text(entry.path()) : std::string("<dir>"));
  }
  // Directory iteration order is unspecified, so the sort makes two snapshots comparable element
  // by element.
  std::ranges::sort(files);
  return files;
}

void UpdaterFixture::SetUp() {
  shell::mark_main_thread();
  // mkdtemp overwrites the XXXXXX in place, so after the call pattern holds the path of the
  // created directory.
  char pattern[] = "/tmp/updater-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  scratch = pattern;
  installed = scratch / "installed";
  fs::create_directories(installed);
  std::ofstream(installed / "qorval") << "old program";
  std::ofstream(installed / "old") << "old version";

  server = update_test::TestServer::http();
  auto configuration = config::make_embedded_context();
  ASSERT_TRUE(configuration) << configuration.error().message;
  // operator[] creates the "updater" settings entry if it does not exist yet.
  auto& updater = configuration->settings.facility_settings["updater"];
  updater["endpoints"] = shell::Json::array({server->url("/latest.json")});
  updater["pubkey"] = read_text(fixture("key.pub.b64"));
  // The same const context is both managed by the app and used to derive the shell context for
  // build.
  auto shared = std::make_shared<const config::EmbeddedContext>(std::move(*configuration));

  record = std::make_shared<shell::headless::HeadlessRecord>();
  shell::Builder builder(std::make_unique<shell::headless::HeadlessBackend>(record));
  builder.manage(std::make_shared<update::PendingUpdate>());
  bridge::install(builder);
  builder.commands(app::handle_program_command);
  builder.facility(update::make_updater_facility({.executable = installed / "qorval"}));
  builder.facility(std::make_unique<RunEventProbe>(mutex, run_events));
  builder.manage(shared);
  auto built = builder.build(config::shell_context(*shared));
  ASSERT_TRUE(built) << built.error().message;
  app = std::move(*built);
  shell::WindowOptions options;
  options.label = "main";
  options.url = "http://127.0.0.1:47810/";
  ASSERT_TRUE(app->create_window(options));
  // This points into the record's last window, which create_window has just appended; it stays
  // valid only while record holds that window.
  view = &record->windows.back()->headless_webview();
  // Runs the work posted during window creation, so each test starts with the window fully set up.
  shell::headless::HeadlessBackend::drain();
}

void UpdaterFixture::TearDown() {
  // Flushes work posted during the test while the app it refers to still exists.
  shell::headless::HeadlessBackend::drain();
  app.reset();
  server.reset();
  // The error_code overload keeps a cleanup failure from throwing out of TearDown.
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

std::optional<shell::CallAnswer> UpdaterFixture::call(const std::string& key, shell::Json body,
                                                      std::chrono::milliseconds deadline) {
  // The promise is shared with the callback, which may be kept and called after this function has
  // returned on a timeout.
  auto answer = std::make_shared<std::promise<shell::CallAnswer>>();
  auto future = answer->get_future();
  shell::Invocation invocation;
  invocation.body = std::move(body);
  invocation.webview_label = "main";
  invocation.window_label = "main";
  // call_once turns any second respond into a no-op instead of a second set_value on the same
  // promise.
  invocation.respond = [answer, once = std::make_shared<std::once_flag>()](shell::CallAnswer value) {
    std::call_once(*once, [&] { answer->set_value(std::move(value)); });
  };
  // For example, "plugin:updater|check" sends command "check" straight to the updater facility;
  // any other key goes through the program's command table.
  constexpr std::string_view group = "plugin:updater|";
  if (key.starts_with(group)) {
    invocation.command = key.substr(group.size());
    // A refused command is recorded as a failure, but the call still waits and then returns
    // nothing once the deadline passes.
    EXPECT_TRUE(app->facility("updater")->handle(*app, invocation)) << key;
  } else {
    invocation.command = key;
    EXPECT_TRUE(app->dispatch_program_command(invocation)) << key;
  }
  // A zero wait only polls the future, so drain_until keeps running main-thread work between
  // checks.
  if (!drain_until([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, deadline)) {
    return std::nullopt;
  }
  return future.get();
}

// The signature is always the fixture package's signature, whatever package_path is.
shell::Json UpdaterFixture::manifest(const std::string& version, const std::string& package_path) const {
  return {{"version", version},
          {"notes", "fixes"},
          {"pub_date", "2024-05-01T10:00:00+02:00"},
          {"url", server->url(package_path)},
          {"signature", read_text(fixture("package.sig.b64"))}};
}

void UpdaterFixture::serve_package(const std::string& path, const std::string& file) {
  update_test::Reply reply;
  reply.body = read_text(fixture(file));
  reply.content_type = "application/octet-stream";
  server->route(path, reply);
}

// The condition is checked after every drain, so even a zero deadline drains once and checks once;
// between rounds it sleeps 5 ms.
bool UpdaterFixture::drain_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    shell::headless::HeadlessBackend::drain();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<shell::Json> UpdaterFixture::channel_messages() {
  std::vector<shell::Json> messages;
  // For each marker, the text between "{message: " and ", index: " is parsed; when ", index: " is
  // missing, end is npos and the rest of the script is taken.
  constexpr std::string_view marker = "{message: ";
  for (const auto& script : view->evaluated) {
    // Consecutive scripts for one web view arrive in one evaluation.
    for (auto at = script.find(marker); at != std::string::npos; at = script.find(marker, at + 1)) {
      const auto start = at + marker.size();
      const auto end = script.find(", index: ", start);
      // Parsing is asked not to throw, so whatever parse returns for bad text is still pushed.
      auto parsed = shell::Json::parse(script.substr(start, end - start), nullptr, false);
      // The message part may be a JS string literal holding the JSON text.
      if (parsed.is_string()) parsed = shell::Json::parse(parsed.get<std::string>(), nullptr, false);
      messages.push_back(parsed);
    }
  }
  return messages;
}

}  // namespace updater_test
