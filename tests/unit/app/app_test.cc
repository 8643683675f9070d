// Start-up, the program's commands, the tray handlers and window visibility over the headless shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/tray.h"
#include "shell/headless/headless_backend.h"

namespace {

using shell::TrayEvent;
using shell::headless::HeadlessBackend;
using shell::headless::HeadlessRecord;
using shell::headless::HeadlessWindow;

// Bundles the shared record that the headless backend writes to, the built application and the
// main window. The record outlives the backend handed to the application, so tests can keep
// reading what the shell did.
struct Started {
  std::shared_ptr<HeadlessRecord> record = std::make_shared<HeadlessRecord>();
  std::unique_ptr<shell::App> app;
  // Points into record->windows. It stays null when the build fails, because start() returns
  // before taking it.
  HeadlessWindow* window = nullptr;
  // The application lives as long as the process: the start-up update check may still be running
  // on a worker that holds it.
  ~Started() { (void)app.release(); }
};

// The program as start-up assembles it, built on the headless shell with its setup hook run.
std::unique_ptr<Started> start() {
  // Heap-allocated so that the record, the application and the window pointer leave start()
  // together.
  auto started = std::make_unique<Started>();
  auto builder = app::assemble(std::make_unique<HeadlessBackend>(started->record));
  // The embedded configuration is shared with the builder, which also takes the shell's settings
  // from it when it builds.
  auto context = std::make_shared<const config::EmbeddedContext>(app::produce_configuration());
  builder.manage(context);
  auto built = builder.build(config::shell_context(*context));
  EXPECT_TRUE(built);
  // A failed build has already been recorded as a test failure. Returning here keeps the setup
  // hook from running without an application.
  if (!built) return started;
  started->app = std::move(*built);
  EXPECT_TRUE(app::setup(*started->app));
  // Takes the first window the setup hook created. at() throws if setup created none.
  started->window = started->record->windows.at(0);
  return started;
}

// Sends one program command and returns its answer. handled reports whether handle_program_command
// knew the name.
shell::CallAnswer call(shell::App& app, const std::string& command, bool* handled = nullptr) {
  std::optional<shell::CallAnswer> answer;
  shell::Invocation invocation;
  invocation.command = command;
  // The reply may arrive after handle_program_command returns, so it is stored in a local that the
  // wait below polls.
  invocation.respond = [&answer](shell::CallAnswer given) { answer = std::move(given); };
  const bool known = app::handle_program_command(app, invocation);
  if (handled) *handled = known;
  // An unknown command is never answered, so the condition is true at once when known is false. A
  // known command must answer within wait_for, or the expectation fails.
  EXPECT_TRUE(shell::headless::HeadlessBackend::wait_for([&] { return answer.has_value() || !known; }));
  // An error answer reading "unanswered" stands for no reply, so callers that expect JSON fail
  // their holds_alternative check.
  return answer.value_or(shell::answer_error("unanswered"));
}

TEST(Startup, SetupCreatesTheMainWindowThenTheTray) {
  auto started = start();
  const auto& calls = started->record->calls;
  // Both strings come from the headless record's call log, so iterator order is call order.
  auto window_at = std::find(calls.begin(), calls.end(), "create_window main");
  auto tray_at = std::find(calls.begin(), calls.end(), "create_tray");
  ASSERT_NE(window_at, calls.end());
  ASSERT_NE(tray_at, calls.end());
  EXPECT_LT(window_at, tray_at);

  HeadlessWindow& window = *started->window;
  EXPECT_EQ(window.title(), "QORVAL");
  EXPECT_EQ(window.inner_size(), (shell::PhysicalSize{1280, 800}));
  EXPECT_TRUE(window.is_visible());
  EXPECT_TRUE(window.is_focused());
  // The webview loads the frontend address from the embedded configuration.
  EXPECT_EQ(window.headless_webview().url(), "http://127.0.0.1:47810/");
  // The window's own script, the offline overlay, comes after every other page script.
  ASSERT_FALSE(window.headless_webview().setup().scripts.empty());
  // "_qvoff" is only the marker the test expects to find in the overlay's source.
  EXPECT_NE(window.headless_webview().setup().scripts.back().source.find("_qvoff"), std::string::npos);
  EXPECT_TRUE(window.headless_webview().setup().scripts.back().main_frame_only);

  const shell::TrayOptions& tray = started->record->trays.at(0);
  EXPECT_EQ(tray.tooltip, "QORVAL");
  EXPECT_FALSE(tray.menu_on_left_click);
  // 4096 bytes matches the 32 by 32 default window icon checked in config_test.cc: 32 × 32 × 4.
  EXPECT_EQ(tray.icon.rgba.size(), 4096u);
  ASSERT_EQ(tray.menu.size(), 2u);
  EXPECT_EQ(tray.menu[0].id, "show");
  EXPECT_EQ(tray.menu[0].text, "Open QORVAL");
  EXPECT_EQ(tray.menu[1].id, "quit");
  EXPECT_EQ(tray.menu[1].text, "Quit QORVAL");
}

// shell_test.cc shows that a close nothing prevents destroys the window. Here the program's
// handling must prevent the close and only hide the window.
TEST(Visibility, CloseRequestHidesTheWindowAndKeepsIt) {
  auto started = start();
  started->window->request_close();
  EXPECT_FALSE(started->window->is_visible());
  EXPECT_FALSE(started->window->destroyed);
  EXPECT_TRUE(started->app->window("main"));
}

TEST(Visibility, OnlyALeftButtonReleaseOnTheTrayShowsTheWindow) {
  struct Case {
    TrayEvent event;
    bool shows;
  };
  const Case cases[] = {
      {{TrayEvent::Kind::click, TrayEvent::Button::left, TrayEvent::State::up}, true},
      {{TrayEvent::Kind::click, TrayEvent::Button::left, TrayEvent::State::down}, false},
      {{TrayEvent::Kind::click, TrayEvent::Button::right, TrayEvent::State::up}, false},
      {{TrayEvent::Kind::click, TrayEvent::Button::middle, TrayEvent::State::up}, false},
      {{TrayEvent::Kind::double_click, TrayEvent::Button::left, TrayEvent::State::up}, false},
      {{TrayEvent::Kind::enter, TrayEvent::Button::left, TrayEvent::State::up}, false},
      {{TrayEvent::Kind::move, TrayEvent::Button::left, TrayEvent::State::up}, false},
      {{TrayEvent::Kind::leave, TrayEvent::Button::left, TrayEvent::State::up}, false},
  };
  auto started = start();
  for (const auto& [event, shows] : cases) {
    // Hiding before each event means any visibility afterwards can only come from that event's
    // handler.
    started->window->hide();
    started->record->trays[0].on_event(event);
    // drain runs the work the handler queued, so the check sees its effect.
    HeadlessBackend::drain();
    // The integer values of kind, button and state identify the failing case.
    EXPECT_EQ(started->window->is_visible(), shows) << static_cast<int>(event.kind) << static_cast<int>(event.button)
                                                    << static_cast<int>(event.state);
  }
}

TEST(Visibility, ShowMainWindowShowsFocusesAndActivatesButLeavesAMinimisedWindowAlone) {
  auto started = start();
  HeadlessWindow& window = *started->window;
  window.hide();
  started->record->trays[0].on_menu("show");
  HeadlessBackend::drain();
  EXPECT_TRUE(window.is_visible());
  EXPECT_TRUE(window.is_focused());
  // The first show through the tray menu brings the window up with exactly one application
  // activation.
  EXPECT_EQ(started->record->activations, 1);

  // When the window is minimised, show_main_window still calls show, so show_count rises by one.
  // It neither focuses nor activates, so focus_count and activations stay unchanged.
  window.minimize();
  const int focused_before = window.focus_count;
  const int shown_before = window.show_count;
  app::show_main_window(*started->app);
  HeadlessBackend::drain();
  EXPECT_EQ(window.show_count, shown_before + 1);
  EXPECT_EQ(window.focus_count, focused_before);
  EXPECT_TRUE(window.is_minimized());
  EXPECT_FALSE(window.is_focused());
  EXPECT_EQ(started->record->activations, 1);
}

TEST(Visibility, TrayMenuQuitRequestsTheExitAndUnknownIdsAreIgnored) {
  auto started = start();
  // An id the tray menu does not have is ignored and must not start the exit.
  started->record->trays[0].on_menu("settings");
  HeadlessBackend::drain();
  EXPECT_FALSE(started->app->exiting());
  started->record->trays[0].on_menu("quit");
  HeadlessBackend::drain();
  EXPECT_TRUE(started->app->exiting());
}

// Each name misses a real command by case, a trailing space, camel case, a prefix or emptiness.
// None may be handled, and none may start the exit.
TEST(Commands, NamesMatchExactlyAndCaseSensitively) {
  auto started = start();
  for (const char* name : {"Quit_App", "QUIT_APP", "quit_app ", "get_Pending_Update", "installUpdate", "", "quit"}) {
    // Starts true so that a false value proves call() wrote it.
    bool handled = true;
    call(*started->app, name, &handled);
    EXPECT_FALSE(handled) << name;
  }
  EXPECT_FALSE(started->app->exiting());
}

TEST(Commands, PendingUpdateCommandsAnswerNullWhileNothingIsPending) {
  auto started = start();
  auto pending = call(*started->app, "get_pending_update");
  ASSERT_TRUE(std::holds_alternative<shell::AnswerJson>(pending));
  EXPECT_TRUE(std::get<shell::AnswerJson>(pending).value.is_null());
  auto install = call(*started->app, "install_update");
  ASSERT_TRUE(std::holds_alternative<shell::AnswerJson>(install));
  EXPECT_TRUE(std::get<shell::AnswerJson>(install).value.is_null());
}

TEST(Commands, QuitAppAnswersNullAndRequestsTheExit) {
  // main.cc points XDG_CONFIG_HOME at a temporary directory before any test runs. The state file
  // sits under the application identifier there.
  const std::filesystem::path state = std::string(std::getenv("XDG_CONFIG_HOME")) + "/com.qorval.app/.window-state.json";
  // Removing the file first means the existence check below proves this test's exit wrote it.
  std::filesystem::remove(state);
  auto started = start();
  auto answer = call(*started->app, "quit_app");
  ASSERT_TRUE(std::holds_alternative<shell::AnswerJson>(answer));
  EXPECT_TRUE(std::get<shell::AnswerJson>(answer).value.is_null());
  // drain lets the queued exit work run before exiting and the file are checked.
  HeadlessBackend::drain();
  EXPECT_TRUE(started->app->exiting());
  // The exit saved the window state.
  EXPECT_TRUE(std::filesystem::exists(state));
}

// Death tests for how launch ends the process.
class FatalPaths : public ::testing::Test {
 protected:
  // The threadsafe style re-runs the test binary for each death test, so the child does not
  // inherit threads the parent left running.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Builds the program's builder on a fresh record, with no configuration managed and no setup
  // from start().
  static shell::Builder assembled() {
    return app::assemble(std::make_unique<HeadlessBackend>(std::make_shared<HeadlessRecord>()));
  }
};

// The facility's name produces the "failed to initialise single-instance" wording, the format
// shell_test.cc checks for a failed build. launch adds its own prefix and exits with 101.
TEST_F(FatalPaths, AFacilityThatCannotInitialiseEndsTheProcessWith101) {
  struct Failing : shell::Facility {
    std::string_view name() const override { return "single-instance"; }
    base::Result<void> initialise(shell::App&) override { return base::fail("socket in use"); }
  };
  // EXPECT_EXIT matches its last argument as a regular expression against the child's standard
  // error.
  EXPECT_EXIT(
      {
        auto builder = assembled();
        builder.facility(std::make_unique<Failing>());
        app::launch(std::move(builder));
      },
      ::testing::ExitedWithCode(101), "error while running application: failed to initialise single-instance");
}

// The anchored pattern requires exactly this one line on standard error.
TEST_F(FatalPaths, ASetupHookErrorEndsTheProcessWith101) {
  EXPECT_EXIT(
      {
        auto builder = assembled();
        builder.setup([](shell::App&) -> base::Result<void> { return base::fail("no window"); });
        app::launch(std::move(builder));
      },
      ::testing::ExitedWithCode(101), "^Failed to setup app: no window\n$");
}

// Runs the real setup and then quit_app from inside the setup hook, so launch's run must end with
// status 0. The empty pattern accepts any output.
TEST_F(FatalPaths, QuitAppEndsTheRunWithStatusZero) {
  EXPECT_EXIT(
      {
        auto builder = assembled();
        builder.setup([](shell::App& app) -> base::Result<void> {
          if (auto done = app::setup(app); !done) return done;
          shell::Invocation quit;
          quit.command = "quit_app";
          // The answer is discarded; only the exit status is checked.
          quit.respond = [](shell::CallAnswer) {};
          app::handle_program_command(app, quit);
          return {};
        });
        app::launch(std::move(builder));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
