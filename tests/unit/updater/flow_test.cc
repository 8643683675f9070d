// The start-up check, the pending slot, get_pending_update and install_update with its restart.
#include <fstream>
#include <future>
#include <thread>

#include "app/update_flow.h"
#include "bridge/events.h"
#include "config/embedded_context.h"
#include "tests/unit/updater/updater_fixture.h"
#include "update/page/relaunch.h"
#include "update/page/updater_context.h"
#include "update/page/updater_facility.h"
#include "update/pending_update.h"

namespace updater_test {
namespace {

// Collects each "update-available" payload into announced under the fixture's mutex, since events
// can arrive from another thread.
class FlowTest : public UpdaterFixture {
 protected:
  void SetUp() override {
    UpdaterFixture::SetUp();
    bridge::listen(*app, "update-available", [this](const bridge::Event& event) {
      std::lock_guard lock(mutex);
      announced.push_back(event.payload);
    });
  }

  // Runs the start-up check against the app's updater context.
  void check_at_start() { app::check_at_start(*app, *update::updater_context(*app)); }

  // Asks get_pending_update and expects a JSON answer; when there is none, the text "no answer"
  // makes the following comparison fail instead of crashing.
  shell::Json pending() {
    auto answer = call("get_pending_update");
    EXPECT_TRUE(answer && std::holds_alternative<shell::AnswerJson>(*answer));
    return answer ? std::get<shell::AnswerJson>(*answer).value : shell::Json("no answer");
  }

  // A success or a missing answer gives "not an error", which never equals an expected message.
  static std::string error_of(const std::optional<shell::CallAnswer>& answer) {
    if (!answer || !std::holds_alternative<shell::AnswerError>(*answer)) return "not an error";
    return std::get<shell::AnswerError>(*answer).value.get<std::string>();
  }

  std::vector<shell::Json> announced;
};

// The manifest offers "v0.22.0", while the event and the slot both hold "0.22.0".
TEST_F(FlowTest, OfferFoundAtStartFillsTheSlotAndIsAnnouncedOnceWithoutTheLetterV) {
  EXPECT_EQ(pending(), nullptr);  // before the check has run
  server->route("/latest.json", {.body = manifest("v0.22.0").dump()});
  check_at_start();
  EXPECT_EQ(announced, std::vector<shell::Json>{"0.22.0"});
  EXPECT_EQ(pending(), "0.22.0");
  EXPECT_EQ(pending(), "0.22.0");  // reading leaves the slot as it is
}

TEST_F(FlowTest, FailedOrEmptyChecksAreSilent) {
  const struct {
    const char* name;
    update_test::Reply reply;
  } cases[] = {
      {"no content", {.status = 204}},
      {"same version", {.body = manifest("0.21.0").dump()}},
      {"lower version", {.body = manifest("0.20.9").dump()}},
      {"server error", {.status = 500, .body = "oops"}},
      {"not a manifest", {.body = "{\"notes\": 1}"}},
  };
  // One route is reused, each check replacing the reply; no case may fill the slot or announce
  // anything.
  for (const auto& [name, reply] : cases) {
    server->route("/latest.json", reply);
    check_at_start();
    EXPECT_EQ(pending(), nullptr) << name;
  }
  EXPECT_TRUE(announced.empty());
}

// No check has run, so nothing is pending, and install must not even contact the server.
TEST_F(FlowTest, InstallWithoutAnOfferAnswersNullAndChangesNothing) {
  const auto before = snapshot(installed);
  auto answer = call("install_update");
  ASSERT_TRUE(answer && std::holds_alternative<shell::AnswerJson>(*answer));
  EXPECT_EQ(std::get<shell::AnswerJson>(*answer).value, nullptr);
  EXPECT_EQ(snapshot(installed), before);
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(FlowTest, FailedInstallAnswersItsTextLeavesTheProgramAndEmptiesTheSlot) {
  const struct {
    const char* name;
    const char* package_path;
    const char* served_file;  // nothing served: 404
    std::string text;
  } cases[] = {
      {"missing package", "/missing.tar.gz", nullptr, "`Download request failed with status: 404 Not Found`"},
      {"tampered package", "/tampered.tar.gz", "tampered.tar.gz", "The signature verification failed"},
  };
  const auto before = snapshot(installed);
  for (const auto& [name, package_path, served_file, text] : cases) {
    // With no served file the path has no route, so the server answers 404.
    if (served_file) serve_package(package_path, served_file);
    server->route("/latest.json", {.body = manifest("0.22.0", package_path).dump()});
    check_at_start();
    ASSERT_EQ(pending(), "0.22.0") << name;
    // The failure text is the install command's error answer, and the slot is emptied afterwards.
    EXPECT_EQ(error_of(call("install_update")), text) << name;
    EXPECT_EQ(pending(), nullptr) << name;
    EXPECT_EQ(snapshot(installed), before) << name;
    // The first entry in scratch must be the installed directory itself.
    EXPECT_EQ(fs::directory_iterator(scratch)->path(), installed) << name << ": nothing left next to it";
  }
  // run_events stays empty because a failed install never asks the app to exit.
  EXPECT_TRUE(run_events.empty());  // no exit was requested
}

TEST_F(FlowTest, SecondInstallWhileTheFirstDownloadsAnswersNullAtOnce) {
  update_test::Reply slow;
  slow.frames = {read_text(fixture("package.tar.gz"))};
  // The whole package arrives as one frame after 700 ms, so the second install at 200 ms lands
  // while the first is still downloading.
  slow.frame_delay = std::chrono::milliseconds(700);
  slow.content_type = "application/octet-stream";
  server->route("/package.tar.gz", slow);
  server->route("/latest.json", {.body = manifest("0.22.0").dump()});
  check_at_start();

  auto first = std::make_shared<std::promise<shell::CallAnswer>>();
  shell::Invocation invocation;
  invocation.command = "install_update";
  invocation.webview_label = invocation.window_label = "main";
  // The answer goes to a promise so the test can later show that it never arrived.
  invocation.respond = [first](shell::CallAnswer answer) { first->set_value(std::move(answer)); };
  ASSERT_TRUE(app->dispatch_program_command(invocation));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto second = call("install_update");
  ASSERT_TRUE(second && std::holds_alternative<shell::AnswerJson>(*second));
  EXPECT_EQ(std::get<shell::AnswerJson>(*second).value, nullptr);
  // The first goes on to install and restart; it never answers.
  ASSERT_TRUE(drain_until([&] { return fs::exists(installed / "relaunched"); }));
  // The 100 ms wait timing out confirms the first call got no answer.
  EXPECT_EQ(first->get_future().wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
}

TEST_F(FlowTest, SuccessfulInstallReplacesTheProgramExitsInOrderAndStartsTheNewOneWithTheSameArguments) {
  serve_package("/package.tar.gz", "package.tar.gz");
  server->route("/latest.json", {.body = manifest("0.22.0").dump()});
  check_at_start();

  // The three-second wait runs out without an answer, since a successful install exits instead of
  // answering.
  auto answer = call("install_update", shell::Json::object(), std::chrono::seconds(3));
  EXPECT_FALSE(answer) << "a successful install is never answered";
  EXPECT_EQ(read_text(installed / "marker"), "new version\n");
  EXPECT_FALSE(fs::exists(installed / "old"));
  ASSERT_TRUE(drain_until([&] { return fs::exists(installed / "relaunched"); }));
  {
    std::lock_guard lock(mutex);
    // exit_requested must come before exit, and each exactly once.
    EXPECT_EQ(run_events, (std::vector{shell::RunEvent::Kind::exit_requested, shell::RunEvent::Kind::exit}));
  }
  // The relaunched program wrote its arguments, one a line.
  std::string expected;
  for (const auto& argument : update::current_arguments()) expected += argument + "\n";
  // With no arguments the expected file is a lone newline.
  if (expected.empty()) expected = "\n";
  // The relaunched process writes its file in its own time, so the test polls.
  EXPECT_TRUE(drain_until([&] { return read_text(installed / "relaunched") == expected; }))
      << read_text(installed / "relaunched");
  EXPECT_EQ(pending(), nullptr);
}

TEST_F(FlowTest, ARelaunchThatCannotStartStillEndsTheProgram) {
  // A command pointing at a file that does not exist under scratch.
  const update::RelaunchCommand missing{scratch / "missing", {"--flag"}};
  auto started = update::start_detached(missing);
  ASSERT_FALSE(started);
  // The error carries the system's "No such file" text.
  EXPECT_NE(started.error().message.find("No such file"), std::string::npos) << started.error().message;

  // Even when starting fails, restart_into must still bring the app to both run events and leave
  // it exiting.
  update::restart_into(*app, missing);
  ASSERT_TRUE(drain_until([&] {
    std::lock_guard lock(mutex);
    return run_events.size() == 2;
  }));
  EXPECT_TRUE(app->exiting());
}

}  // namespace
}  // namespace updater_test

namespace updater_test {
namespace {

// Builds the app from the embedded configuration with one http endpoint and the insecure switch
// removed; the build must fail with the settings error prefixed by "updater: ".
TEST(UpdaterStartUp, AnEndpointThatIsNotHttpsFailsToBuildTheApplication) {
  auto configuration = config::make_embedded_context();
  ASSERT_TRUE(configuration);
  auto& updater = configuration->settings.facility_settings["updater"];
  updater.erase("dangerousInsecureTransportProtocol");
  updater["endpoints"] = shell::Json::array({"http://127.0.0.1:1/latest.json"});
  auto shared = std::make_shared<const config::EmbeddedContext>(std::move(*configuration));
  // A headless backend builds the app without any window system.
  shell::Builder builder(std::make_unique<shell::headless::HeadlessBackend>(
      std::make_shared<shell::headless::HeadlessRecord>()));
  builder.facility(update::make_updater_facility());
  builder.manage(shared);
  auto built = builder.build(config::shell_context(*shared));
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().message.ends_with(
      "updater: The configured updater endpoint must use a secure protocol like `https`."))
      << built.error().message;
}

}  // namespace
}  // namespace updater_test
