// The window-state facility over the headless shell: loading, restoring, following the window,
// saving at exit, and the page's commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch.h"
#include "shell/app.h"
#include "shell/headless/headless_backend.h"
#include "shell/main_thread.h"
#include "window/state_facility.h"
#include "window/state_file.h"
#include "window/state_window.h"

namespace {

using shell::Monitor;
using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::WindowEvent;
using shell::headless::HeadlessBackend;
using shell::headless::HeadlessRecord;
using shell::headless::HeadlessWindow;
using window_state::WindowStateRecord;

// Builds a monitor from a position and a size. The first member is left empty, the fourth repeats
// the same bounds as one rectangle, and the last is 1.0.
Monitor monitor_at(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  return Monitor{std::nullopt, {width, height}, {x, y}, {{x, y}, {width, height}}, 1.0};
}

// The monitor covers x in [0, 1920) and y in [0, 1080), and a rectangle counts as on it when any
// of its four corners lies inside. For example, (-800, -600) at 800x600 has its far corner at (0,
// 0), which is inside, but shifted by one it lands on (-1, -1). A window covering the whole
// monitor has all four corners outside, so it is not on it.
TEST(Intersection, AtLeastOneCornerInsideTheHalfOpenMonitor) {
  const Monitor monitor = monitor_at(0, 0, 1920, 1080);
  const struct {
    PhysicalPosition position;
    PhysicalSize size;
    bool on_monitor;
  } cases[] = {
      {{100, 100}, {800, 600}, true},
      {{0, 0}, {1920, 1080}, true},            // top-left corner inside
      {{1919, 1079}, {10, 10}, true},          // only the top-left corner, on the last pixel
      {{1920, 0}, {800, 600}, false},          // starts where the monitor ends
      {{0, 1080}, {800, 600}, false},
      {{-800, -600}, {800, 600}, true},        // the corner (x + width, y + height) is the first pixel
      {{-801, -601}, {800, 600}, false},
      {{-100, 500}, {50, 50}, false},
      {{-10, -10}, {2000, 1200}, false},       // covers the monitor without a corner inside
      {{-10, 500}, {2000, 100}, false},        // crosses it from side to side
      {{1800, 1000}, {4294967295u, 4294967295u}, true},
      {{2147483647, 2147483647}, {4294967295u, 4294967295u}, false},
  };
  for (const auto& [position, size, on_monitor] : cases) {
    EXPECT_EQ(window_state::rectangle_on_monitor(position, size, monitor), on_monitor)
        << position.x << "," << position.y << " " << size.width << "x" << size.height;
  }
  // The second monitor spans x 1920 to 3199. The window at x 2000 has its top-left corner there,
  // while the one at x 100 reaches only x 900.
  EXPECT_TRUE(window_state::rectangle_on_monitor({2000, 100}, {800, 600}, monitor_at(1920, 0, 1280, 1024)));
  EXPECT_FALSE(window_state::rectangle_on_monitor({100, 100}, {800, 600}, monitor_at(1920, 0, 1280, 1024)));
}

using window_test::read_text;

class WindowStateFacility : public ::testing::Test {
 protected:
  // The directory is named after the test and then removed, so every test starts with no state
  // directory. Tests that need it create it themselves. Marking the main thread comes before any
  // application is built.
  void SetUp() override {
    shell::mark_main_thread();
    directory = window_test::scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
  }

  // Writes "main" through the same serialiser and atomic write the facility uses, under the file
  // name the "filename" command reports.
  void write_state(const WindowStateRecord& record) {
    ASSERT_TRUE(window_state::write_file_atomically(directory / ".window-state.json",
                                                    window_state::serialise_state_file({{"main", record}})));
  }

  // Builds the application and creates "main" at 1280x800, (320, 140), without decorations.
  HeadlessWindow& start(std::optional<std::filesystem::path> where = std::nullopt) {
    // The shared record is handed to the backend, so windows and monitors the backend keeps are
    // visible to the test. The window returned is the last one it holds, which is the one just
    // created.
    shell::Builder builder(std::make_unique<HeadlessBackend>(record));
    builder.facility(window_state::make_window_state_facility({where ? where : directory}));
    app = std::move(builder.build({"QORVAL", "0.21.0", "com.qorval.app", {}, {}}).value());
    shell::WindowOptions options{.label = "main"};
    options.inner_size = {1280, 800};
    options.position = PhysicalPosition{320, 140};
    options.decorations = false;
    EXPECT_TRUE(app->create_window(options));
    return *record->windows.back();
  }

  void emit(WindowEvent::Kind kind, PhysicalPosition position = {}, PhysicalSize size = {}) {
    WindowEvent event;
    event.kind = kind;
    event.label = "main";
    event.position = position;
    event.size = size;
    app->emit_window_event(event);
  }

  // Sends the exit run event with code 0. The tests below read the file afterwards to see what the
  // facility saved at this point.
  void exit() { app->emit_run_event({shell::RunEvent::Kind::exit, 0, {}}); }

  // A missing or unreadable file fails the test through EXPECT_TRUE. The function then returns a
  // default record, so the comparison that follows fails as well, with its own message.
  WindowStateRecord saved() {
    auto cache = window_state::read_state_file(directory / ".window-state.json");
    EXPECT_TRUE(cache) << (cache ? "" : cache.error().message);
    return cache && cache->contains("main") ? cache->at("main") : WindowStateRecord{};
  }

  // This is the same callback-and-wait pattern as error_of in the opener test. An answer that
  // never arrives becomes an "unanswered" error rather than an empty optional.
  shell::CallAnswer call(const std::string& command, shell::Json arguments) {
    std::optional<shell::CallAnswer> answer;
    shell::Invocation invocation;
    invocation.command = command;
    invocation.body = std::move(arguments);
    invocation.respond = [&answer](shell::CallAnswer given) { answer = std::move(given); };
    EXPECT_TRUE(app->facility("window-state")->handle(*app, invocation));
    HeadlessBackend::wait_for([&] { return answer.has_value(); });
    return answer.value_or(shell::answer_error("unanswered"));
  }

  // Gives "" for any answer that is not an error, so a successful call compares as an empty
  // string.
  static std::string error_of(const shell::CallAnswer& answer) {
    auto* error = std::get_if<shell::AnswerError>(&answer);
    return error ? error->value.get<std::string>() : "";
  }

  std::filesystem::path directory;
  // Created with the fixture, so start() and the test body share the same backend record.
  std::shared_ptr<HeadlessRecord> record = std::make_shared<HeadlessRecord>();
  std::unique_ptr<shell::App> app;
};

// Record members are, in order: width, height, x, y, prev_x, prev_y, maximized, visible,
// decorated, fullscreen. Traced: the move and resize give 1000x700 at (400, 300), and prev keeps
// (320, 140), the position before the move. The window was hidden, so visible is false, and
// decorated is false because the window was created without decorations.
TEST_F(WindowStateFacility, WithoutAFileTheWindowKeepsItsPlaceAndIsSavedAtExit) {
  HeadlessWindow& window = start();
  EXPECT_EQ(window.outer_position(), (PhysicalPosition{320, 140}));
  EXPECT_TRUE(window.is_visible());
  EXPECT_TRUE(window.is_focused());

  window.set_position({400, 300});
  emit(WindowEvent::Kind::moved, {400, 300});
  window.set_inner_size({1000, 700});
  emit(WindowEvent::Kind::resized, {}, {1000, 700});
  window.hide();
  exit();
  EXPECT_EQ(saved(), (WindowStateRecord{1000, 700, 400, 300, 320, 140, false, false, false, false}));
}

TEST_F(WindowStateFacility, RestoresASavedRecordAtCreation) {
  // The saved record overrides the creation options. Decorations come back on, fullscreen is
  // applied, and maximized stays off.
  write_state({1000, 700, 50, 60, 0, 0, false, true, true, true});
  HeadlessWindow& window = start();
  EXPECT_EQ(window.outer_position(), (PhysicalPosition{50, 60}));
  EXPECT_EQ(window.inner_size(), (PhysicalSize{1000, 700}));
  EXPECT_TRUE(window.is_decorated());
  EXPECT_TRUE(window.is_fullscreen());
  EXPECT_FALSE(window.is_maximized());
}

TEST_F(WindowStateFacility, AMaximisedWindowGoesToItsPreviousPositionThenMaximises) {
  // maximized is true with prev (200, 150), so the window is first placed at the previous position
  // with the saved size and only then maximised.
  write_state({1000, 700, 0, 0, 200, 150, true, true, false, false});
  HeadlessWindow& window = start();
  EXPECT_EQ(window.outer_position(), (PhysicalPosition{200, 150}));
  EXPECT_EQ(window.inner_size(), (PhysicalSize{1000, 700}));
  EXPECT_TRUE(window.is_maximized());

  // While maximised the size is not recorded; at exit the record keeps the size and position
  // from before.
  emit(WindowEvent::Kind::resized, {}, {1920, 1040});
  exit();
  EXPECT_EQ(saved(), (WindowStateRecord{1000, 700, 0, 0, 200, 150, true, true, false, false}));
}

TEST_F(WindowStateFacility, APositionOnAMonitorThatIsGoneIsNotRestoredButTheRestIs) {
  // x 2500 lies on no monitor the headless record has at start, so the creation position (320,
  // 140) stays while the saved size 1000x700 is still applied.
  write_state({1000, 700, 2500, 100, 0, 0, false, true, false, false});
  HeadlessWindow& window = start();
  EXPECT_EQ(window.outer_position(), (PhysicalPosition{320, 140}));
  EXPECT_EQ(window.inner_size(), (PhysicalSize{1000, 700}));

  // With the second monitor back, it goes there.
  record->monitors.push_back(monitor_at(1920, 0, 1280, 1024));
  // Flags 63 sets all six low bits, asking for every kind of state. The position is now accepted
  // because x 2500 falls inside 1920..3199.
  EXPECT_TRUE(std::holds_alternative<shell::AnswerJson>(call("restore_state", {{"label", "main"}, {"flags", 63}})));
  EXPECT_EQ(window.outer_position(), (PhysicalPosition{2500, 100}));
}

TEST_F(WindowStateFacility, ARecordOfDefaultsCountsAsNoneAndIsReplacedByACapture) {
  // With no saved values to apply, the window keeps its creation values, and exit replaces the
  // file with a capture of 1280x800 at (320, 140).
  write_state({});
  HeadlessWindow& window = start();
  EXPECT_EQ(window.outer_position(), (PhysicalPosition{320, 140}));
  exit();
  EXPECT_EQ(saved(), (WindowStateRecord{1280, 800, 320, 140, 0, 0, false, true, false, false}));
}

TEST_F(WindowStateFacility, AnUnreadableFileIsIgnoredAndOverwrittenAtExit) {
  std::filesystem::create_directories(directory);
  // The file has only nine members, no "fullscreen", and the file tests show that a missing member
  // makes the whole file unreadable. The window therefore keeps its creation size.
  std::ofstream(directory / ".window-state.json")
      << R"({"main": {"width": 1000, "height": 700, "x": 5, "y": 5, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true}})";
  HeadlessWindow& window = start();
  EXPECT_EQ(window.inner_size(), (PhysicalSize{1280, 800}));
  exit();
  EXPECT_EQ(saved(), (WindowStateRecord{1280, 800, 320, 140, 0, 0, false, true, false, false}));
}

// Events while minimised are ignored: neither the move to (-32000, -32000) nor the zero size
// reaches the record, and close_requested does not save them either. After unminimising, a zero
// inner size is still not taken, so width stays 1280.
TEST_F(WindowStateFacility, MinimisedWindowsAndZeroSizesAreNotRecorded) {
  HeadlessWindow& window = start();
  window.minimize();
  window.set_position({-32000, -32000});
  emit(WindowEvent::Kind::moved, {-32000, -32000});
  emit(WindowEvent::Kind::resized, {}, {0, 0});
  emit(WindowEvent::Kind::close_requested);
  exit();
  EXPECT_EQ(saved(), (WindowStateRecord{1280, 800, 320, 140, 0, 0, false, true, false, false}));

  window.unminimize();
  window.set_inner_size({0, 0});
  exit();
  EXPECT_EQ(saved().width, 1280u);
}

// The facility's directory is a regular file, so the save at exit fails. Exit still completes and
// leaves the file untouched, while the explicit save command reports the failure with the path in
// its text.
TEST_F(WindowStateFacility, ExitGoesOnWhenTheDirectoryCannotBeMade) {
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "blocked") << "a file";
  start(directory / "blocked");
  exit();
  EXPECT_EQ(read_text(directory / "blocked"), "a file");
  auto answer = call("save_window_state", {{"flags", 63}});
  EXPECT_NE(error_of(answer).find("blocked"), std::string::npos) << error_of(answer);
}

TEST_F(WindowStateFacility, PageCommands) {
  HeadlessWindow& window = start();
  EXPECT_EQ(std::get<shell::AnswerJson>(call("filename", shell::Json::object())).value, ".window-state.json");
  // 64 is the first bit above the six kinds, and 127 includes it, so both are refused with the
  // value echoed back.
  EXPECT_EQ(error_of(call("save_window_state", {{"flags", 64}})), "Invalid state flags bits: 64");
  EXPECT_EQ(error_of(call("restore_state", {{"label", "main"}, {"flags", 127}})), "Invalid state flags bits: 127");
  EXPECT_EQ(error_of(call("restore_state", {{"label", "settings"}, {"flags", 63}})),
            "Couldn't find window with label: settings");
  // -1 cannot be read as the unsigned flags type, so it fails while decoding arguments rather than
  // in the bit check.
  EXPECT_NE(error_of(call("save_window_state", {{"flags", -1}})).find("invalid args `flags`"), std::string::npos);
  EXPECT_NE(error_of(call("restore_state", {{"flags", 1}})).find("invalid args `label`"), std::string::npos);

  // A save with only SIZE leaves the rest of the record as it was.
  window.set_position({700, 10});
  window.set_inner_size({900, 650});
  // Flags 1 stores only the size: 900x650 is saved while x and y stay 320, 140, although the
  // window now sits at (700, 10).
  ASSERT_TRUE(std::holds_alternative<shell::AnswerJson>(call("save_window_state", {{"flags", 1}})));
  EXPECT_EQ(saved(), (WindowStateRecord{900, 650, 320, 140, 0, 0, false, true, false, false}));

  // Restoring only the position moves the window back and nothing else.
  ASSERT_TRUE(std::holds_alternative<shell::AnswerJson>(call("restore_state", {{"label", "main"}, {"flags", 2}})));
  EXPECT_EQ(window.outer_position(), (PhysicalPosition{320, 140}));
  EXPECT_EQ(window.inner_size(), (PhysicalSize{900, 650}));
}

}  // namespace
