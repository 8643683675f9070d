#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/headless/headless_backend.h"
#include "tests/unit/update/test_server.h"

namespace updater_test {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name);
std::string read_text(const fs::path& path);
// Every file under the directory with its contents, for byte-for-byte comparisons.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& directory);

// An application over the headless shell with the pending slot, the bridge, the program's command
// table and the updater facility; the release endpoint is a local test server and the installed
// program a scratch directory ("<scratch>/installed/qorval" with a file "old").
class UpdaterFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls a program command ("install_update") or an updater command ("plugin:updater|check") as
  // the page in "main" would, and waits for its answer (nothing when none came in time).
  std::optional<shell::CallAnswer> call(const std::string& key, shell::Json body = shell::Json::object(),
                                        std::chrono::milliseconds deadline = std::chrono::seconds(10));

  // A manifest offering `version` with the fixture package (or the given path) and its signature.
  shell::Json manifest(const std::string& version, const std::string& package_path = "/package.tar.gz") const;
  void serve_package(const std::string& path, const std::string& file);

  // Runs posted main-thread work until the condition holds.
  bool drain_until(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // The channel messages evaluated in the web view so far ("message: <json>").
  std::vector<shell::Json> channel_messages();

  fs::path scratch;
  fs::path installed;
  std::unique_ptr<update_test::TestServer> server;
  std::shared_ptr<shell::headless::HeadlessRecord> record;
  std::unique_ptr<shell::App> app;
  shell::headless::HeadlessWebView* view = nullptr;
  std::mutex mutex;
  std::vector<shell::RunEvent::Kind> run_events;
};

}  // namespace updater_test
