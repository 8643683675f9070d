// The window shell's own rules, over the headless backend.
#include <gtest/gtest.h>

#include "shell/app.h"
#include "shell/headless/headless_backend.h"
#include "shell/menu_model.h"

namespace {

// Logs, under its own name, its initialisation, each close request and the exit, into a vector the
// test owns.
class RecordingFacility : public shell::Facility {
 public:
  RecordingFacility(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  std::string_view name() const override { return name_; }
  base::Result<void> initialise(shell::App&) override {
    log_.push_back("init " + name_);
    return {};
  }
  void on_window_event(shell::App&, const shell::WindowEvent& event) override {
    if (event.kind == shell::WindowEvent::Kind::close_requested) log_.push_back("close seen by " + name_);
  }
  void on_run_event(shell::App&, const shell::RunEvent& event) override {
    if (event.kind == shell::RunEvent::Kind::exit) log_.push_back("exit seen by " + name_);
  }

 private:
  std::string name_;
  // Held by reference, so the test's vector must outlive the facility and the application built
  // with it.
  std::vector<std::string>& log_;
};

// A window-event handler is registered between two facilities to show that handlers and facilities
// share one dispatch order.
TEST(Shell, MenuIsInstalledThenFacilitiesInitialiseInRegistrationOrder) {
  std::vector<std::string> log;
  auto record = std::make_shared<shell::headless::HeadlessRecord>();
  shell::Builder builder(std::make_unique<shell::headless::HeadlessBackend>(record));
  builder.facility(std::make_unique<RecordingFacility>("single-instance", log));
  builder.on_window_event([&log](shell::App&, const shell::WindowEvent& event) {
    if (event.kind == shell::WindowEvent::Kind::close_requested) log.push_back("close seen by handler");
  });
  builder.facility(std::make_unique<RecordingFacility>("updater", log));
  builder.facility(std::make_unique<RecordingFacility>("opener", log));
  // The first three fields repeat the product name, version and identifier of the embedded
  // configuration.
  auto app = builder.build({"QORVAL", "0.21.0", "com.qorval.app", {}, {}});
  ASSERT_TRUE(app);
  // During build the backend sees exactly these two calls. Facilities initialise in the order they
  // were registered.
  EXPECT_EQ(record->calls, (std::vector<std::string>{"initialise", "set_app_menu"}));
  EXPECT_EQ(log, (std::vector<std::string>{"init single-instance", "init updater", "init opener"}));

  // Window events reach facilities and handlers in the same interleaved order.
  log.clear();
  // The designated initialiser leaves every other window option at its default.
  ASSERT_TRUE((*app)->create_window({.label = "main"}));
  (*app)->window("main")->on_main().request_close();
  // The close reaches single-instance, then the handler, then updater and opener, following
  // registration order across both kinds.
  EXPECT_EQ(log, (std::vector<std::string>{"close seen by single-instance", "close seen by handler",
                                           "close seen by updater", "close seen by opener"}));
  EXPECT_FALSE((*app)->window("main")) << "an unprevented close destroys the window";
}

// A facility's failure stops the build. Its message gets the facility's name as a prefix: "failed
// to initialise broken: no socket".
TEST(Shell, AFacilityThatFailsToInitialiseFailsTheBuild) {
  struct Failing : shell::Facility {
    std::string_view name() const override { return "broken"; }
    base::Result<void> initialise(shell::App&) override { return base::fail("no socket"); }
  };
  shell::Builder builder(std::make_unique<shell::headless::HeadlessBackend>(std::make_shared<shell::headless::HeadlessRecord>()));
  builder.facility(std::make_unique<Failing>());
  auto app = builder.build({});
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().message, "failed to initialise broken: no socket");
}

// The exit is requested from the setup hook, before run. run returns the first request's code, 0.
TEST(Shell, ExitRequestReachesFacilitiesThenRunsExitActionsOnce) {
  std::vector<std::string> log;
  shell::Builder builder(std::make_unique<shell::headless::HeadlessBackend>(std::make_shared<shell::headless::HeadlessRecord>()));
  builder.facility(std::make_unique<RecordingFacility>("window-state", log));
  builder.setup([&log](shell::App& app) -> base::Result<void> {
    app.add_exit_action([&log] { log.push_back("exit action"); });
    app.request_exit(0);
    app.request_exit(3);  // a second request while exiting changes nothing
    return {};
  });
  auto app = builder.build({});
  ASSERT_TRUE(app);
  EXPECT_EQ((*app)->run(), 0);
  // The facility sees the exit event before the exit action runs, and the action runs only once.
  EXPECT_EQ(log, (std::vector<std::string>{"init window-state", "exit seen by window-state", "exit action"}));
}

// The index checks below depend on this order: 4 is the Window menu and 5 is the Help menu.
TEST(MenuModel, HasTheSixStandardMenusWithTheirTexts) {
  const auto menu = shell::default_app_menu("QORVAL", "0.21.0");
  std::vector<std::string> titles;
  for (const auto& submenu : menu.submenus) titles.push_back(submenu.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"QORVAL", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(menu.submenus[4].id, shell::window_menu_id);
  EXPECT_EQ(menu.submenus[5].id, shell::help_menu_id);
  EXPECT_TRUE(menu.submenus[5].items.empty());

  std::vector<std::string> app_items;
  for (const auto& item : menu.submenus[0].items) app_items.push_back(item.text);
  // The empty texts sit at 1, 3 and 6. Item 7 is the quit entry whose accelerator is checked next.
  EXPECT_EQ(app_items, (std::vector<std::string>{"About QORVAL", "", "Services", "", "Hide QORVAL", "Hide Others", "",
                                                 "Quit QORVAL"}));
  EXPECT_EQ(menu.submenus[0].items[7].accelerator, "<Control>q");
  // Accelerators are stored as "<Control>" followed by the key.
  EXPECT_EQ(menu.submenus[1].items[0].accelerator, "<Control>w");

  // An empty application name leaves the bare verbs.
  const auto unnamed = shell::default_app_menu("", "");
  EXPECT_EQ(unnamed.submenus[0].items[0].text, "About");
  EXPECT_EQ(unnamed.submenus[0].items[7].text, "Quit");
}

// A single & marks the next character as the mnemonic and is dropped. A doubled && stands for a
// literal &.
TEST(MenuModel, MnemonicMarkersAreRemovedForDisplay) {
  const std::pair<const char*, const char*> cases[] = {
      {"C&lose Window", "Close Window"}, {"Cu&t", "Cut"}, {"&Copy", "Copy"},
      {"Select &All", "Select All"},     {"R&&D", "R&D"}, {"&Minimize", "Minimize"},
  };
  for (const auto& [stored, shown] : cases) EXPECT_EQ(shell::strip_mnemonic(stored), shown) << stored;
  // For GTK the & marker becomes an underscore and a literal underscore is doubled, so
  // "C&lose_Window" becomes "C_lose__Window".
  EXPECT_EQ(shell::gtk_mnemonic("C&lose_Window"), "C_lose__Window");
}

}  // namespace

namespace {

TEST(Monitors, PointAndWindowFindTheirMonitorOnATwoMonitorDesktop) {
  auto record = std::make_shared<shell::headless::HeadlessRecord>();
  // Left spans x 0 to 1919 and y 0 to 1079. The nameless monitor spans x 1920 to 4479 and y 0 to
  // 1439. Point lookup tests points against these full extents: (1919, 1079) below still finds
  // Left.
  record->monitors = {
      {"Left", {1920, 1080}, {0, 0}, {{0, 0}, {1920, 1040}}, 1.0},
      {std::nullopt, {2560, 1440}, {1920, 0}, {{1920, 0}, {2560, 1440}}, 2.0},
  };
  // Index 1 makes the nameless monitor primary, which the empty name checked below confirms.
  record->primary = 1;
  shell::Builder builder(std::make_unique<shell::headless::HeadlessBackend>(record));
  auto app = builder.build({});
  ASSERT_TRUE(app);
  auto& backend = (*app)->backend();
  EXPECT_EQ(backend.available_monitors().size(), 2u);
  EXPECT_EQ(backend.primary_monitor()->name, std::nullopt);

  struct Case {
    shell::PhysicalPosition point;
    std::optional<std::string> monitor;  // "" for the nameless one
  };
  // 1919 and 4479 are the last columns inside each monitor, and 4480 is one column past the
  // second. y 1080 is one row below Left, with x too small for the second monitor. x -1 lies left
  // of both.
  for (const Case& c : {Case{{0, 0}, "Left"}, Case{{1919, 1079}, "Left"}, Case{{1920, 0}, ""},
                        Case{{4479, 1439}, ""}, Case{{4480, 0}, std::nullopt}, Case{{100, 1080}, std::nullopt},
                        Case{{-1, 5}, std::nullopt}}) {
    auto found = backend.monitor_from_point(c.point);
    SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
    ASSERT_EQ(found.has_value(), c.monitor.has_value());
    if (found) {
      EXPECT_EQ(found->name.value_or(""), *c.monitor);
    }
  }

  // A window straddling both monitors belongs to the one holding more of it, and takes its scale.
  auto window = (*app)->create_window({.label = "main", .inner_size = {800, 600}, .position = {{1600, 100}}});
  ASSERT_TRUE(window);
  // The window is 800 wide at x 1600, so it covers 1600 to 2399. That is 320 columns on Left and
  // 480 on the nameless monitor, so it belongs to the nameless monitor and takes its scale of 2.0.
  EXPECT_EQ(window->on_main().current_monitor()->name, std::nullopt);
  EXPECT_EQ(window->on_main().scale_factor(), 2.0);
  // With no monitor under the window, the scale falls back to 1.0.
  window->on_main().set_position({-5000, 0});
  EXPECT_FALSE(window->on_main().current_monitor());
  EXPECT_EQ(window->on_main().scale_factor(), 1.0);
}

}  // namespace
