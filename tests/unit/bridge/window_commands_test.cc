// The built-in "window", "webview" and "app" groups over the headless shell: label resolution,
// answer forms, ordering, refusals, and the window events they publish.
#include <gtest/gtest.h>

#include "bridge/events.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace bridge_test {
namespace {

using shell::Json;

// Runs the window, webview and app commands directly through each group's `facility(...)->handle`,
// bypassing the scheme request. SetUp gives the fixture's last-created window a known title, size
// and position, which the expected answers below rely on.
class WindowCommands : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    // The fixture's window is taken from the record before any test creates more windows.
    window = record->windows.back();
    window->set_title("Chat");
    window->set_inner_size({1280, 800});
    window->set_position({320, 140});
  }

  // Hands the call to its group; the answer arrives in the returned slot once the loop has run.
  std::shared_ptr<std::optional<shell::CallAnswer>> send(const std::string& group, const std::string& command,
                                                         Json args = Json::object()) {
    // The slot is shared with the respond callback, so an answer that arrives after send has
    // returned still lands where the test can read it.
    auto answer = std::make_shared<std::optional<shell::CallAnswer>>();
    shell::Invocation call;
    call.command = command;
    call.body = std::move(args);
    // Both labels are "main", so a command with no label, or an empty or null one, resolves to
    // this window.
    call.webview_label = call.window_label = "main";
    call.respond = [answer](shell::CallAnswer value) { *answer = std::move(value); };
    // `handle` returns false for a command the group does not have. The error is then made here in
    // the same text the answer-form cases expect.
    if (!app->facility(group)->handle(*app, call)) *answer = shell::answer_error("Command " + command + " not found");
    return answer;
  }

  // The answer as text: the JSON value, or "error: " and the error's text.
  std::string answer_of(const std::shared_ptr<std::optional<shell::CallAnswer>>& answer) {
    // The loop is run until the slot is filled. If the wait ends without an answer, the text says
    // so instead of reading an empty slot.
    shell::headless::HeadlessBackend::wait_for([&] { return answer->has_value(); });
    if (!answer->has_value()) return "<no answer>";
    if (auto* ok = std::get_if<shell::AnswerJson>(&**answer)) return ok->value.dump();
    if (auto* error = std::get_if<shell::AnswerError>(&**answer)) return "error: " + error->value.get<std::string>();
    // Answers that are neither JSON nor error text, such as raw bytes, are not rendered.
    return "<raw>";
  }

  std::string call(const std::string& group, const std::string& command, Json args = Json::object()) {
    return answer_of(send(group, command, std::move(args)));
  }

  shell::headless::HeadlessWindow* window = nullptr;
};

TEST_F(WindowCommands, LabelsResolveToTheCallerOrTheNamedWindow) {
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), R"("Chat")"},
      {{{"label", nullptr}}, R"("Chat")"},
      {{{"label", ""}}, R"("Chat")"},
      {{{"label", "main"}}, R"("Chat")"},
      {{{"label", "other"}}, "error: window not found"},
      {{{"label", "Main"}}, "error: window not found"},
      {{{"label", 5}}, "error: invalid args `label` for command `title`: invalid type: integer `5`, expected a string"},
  };
  // Label matching is case-sensitive: "Main" is not found. A non-string label fails argument
  // decoding and the command never runs.
  for (const auto& [args, expected] : cases) EXPECT_EQ(call("window", "title", args), expected) << args;

  EXPECT_EQ(call("webview", "webview_size", {{"label", "other"}}), "error: webview not found");
  EXPECT_EQ(call("webview", "webview_size"), R"({"height":800,"width":1280})");
  EXPECT_EQ(call("window", "minimize", {{"label", "other"}}), "error: window not found");
  // The refused minimize on "other" left the main window untouched.
  EXPECT_FALSE(window->is_minimized());
}

TEST_F(WindowCommands, AnswerForms) {
  // The second monitor has no name, which is answered as null. Its origin at x 1920 places it to
  // the right of the first.
  record->monitors = {
      {"Left", {1920, 1080}, {0, 0}, {{0, 27}, {1920, 1053}}, 1.0},
      {std::nullopt, {2560, 1440}, {1920, 0}, {{1920, 0}, {2560, 1440}}, 2.0},
  };
  record->cursor = {2000, 17};
  record->theme = "dark";
  const std::string left =
      R"({"name":"Left","position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1080,"width":1920},)"
      R"("workArea":{"position":{"x":0,"y":27},"size":{"height":1053,"width":1920}}})";
  const std::string right =
      R"({"name":null,"position":{"x":1920,"y":0},"scaleFactor":2.0,"size":{"height":1440,"width":2560},)"
      R"("workArea":{"position":{"x":1920,"y":0},"size":{"height":1440,"width":2560}}})";
  // In the headless shell, outer size and position equal inner ones. The window at (320, 140) lies
  // on the left monitor, which is also the primary one.
  const std::tuple<std::string, std::string, Json, std::string> cases[] = {
      {"window", "inner_size", Json::object(), R"({"height":800,"width":1280})"},
      {"window", "outer_size", Json::object(), R"({"height":800,"width":1280})"},
      {"window", "inner_position", Json::object(), R"({"x":320,"y":140})"},
      {"window", "outer_position", Json::object(), R"({"x":320,"y":140})"},
      {"window", "scale_factor", Json::object(), "1.0"},
      {"window", "theme", Json::object(), R"("dark")"},
      {"window", "is_decorated", Json::object(), "true"},
      {"window", "is_always_on_top", Json::object(), "false"},
      {"window", "current_monitor", Json::object(), left},
      {"window", "primary_monitor", Json::object(), left},
      {"window", "available_monitors", Json::object(), "[" + left + "," + right + "]"},
      {"window", "monitor_from_point", {{"x", 2500.5}, {"y", 3}}, right},
      {"window", "monitor_from_point", {{"x", -1}, {"y", 3}}, "null"},
      {"window", "monitor_from_point", {{"x", "1"}, {"y", 3}},
       "error: invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64"},
      {"window", "cursor_position", Json::object(), R"({"x":2000,"y":17})"},
      {"window", "get_all_windows", Json::object(), R"(["main"])"},
      {"window", "activity_name", Json::object(), "error: Command activity_name not found"},
      {"window", "scene_identifier", Json::object(), "error: Command scene_identifier not found"},
      {"webview", "get_all_webviews", Json::object(), R"([{"label":"main","windowLabel":"main"}])"},
      {"webview", "webview_position", Json::object(), R"({"x":0,"y":0})"},
      {"app", "name", Json::object(), R"("QORVAL")"},
      {"app", "version", Json::object(), R"("0.21.0")"},
      {"app", "identifier", Json::object(), R"("com.qorval.app")"},
      {"app", "bundle_type", Json::object(), "null"},
      {"app", "supports_multiple_windows", Json::object(), "true"},
      {"app", "canopy_version", Json::object(), R"("1.0.0")"},
      {"app", "register_listener", Json::object(), "error: Command register_listener not found"},
  };
  for (const auto& [group, command, args, expected] : cases) {
    EXPECT_EQ(call(group, command, args), expected) << group << "|" << command;
  }
  // Once the primary monitor is cleared, primary_monitor answers null rather than falling back to
  // another monitor.
  record->primary.reset();
  EXPECT_EQ(call("window", "primary_monitor"), "null");
}

// All seventeen commands are sent before any answer is read. Each query still sees the effect of
// the operations sent before it, so the group runs calls in the order they were sent.
TEST_F(WindowCommands, OperationsRunInOrderAndQueriesSeeTheirEffect) {
  // Everything is asked for before the loop runs once.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"minimize", "null"},   {"is_minimized", "true"},   {"set_focus", "null"},        {"is_focused", "false"},
      {"toggle_maximize", "null"}, {"is_maximized", "true"}, {"toggle_maximize", "null"}, {"is_maximized", "false"},
      {"maximize", "null"},   {"unmaximize", "null"},     {"is_maximized", "false"},    {"hide", "null"},
      {"is_visible", "false"}, {"show", "null"},          {"is_visible", "true"},       {"close", "null"},
      {"is_visible", "error: window not found"},
  };
  std::vector<std::shared_ptr<std::optional<shell::CallAnswer>>> answers;
  for (const auto& [command, expected] : steps) answers.push_back(send("window", command));
  // Answers are read in sending order, and each read runs the loop until that call has answered.
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(answer_of(answers[i]), steps[i].second) << steps[i].first;
  // Nobody here turns the close request into hiding, so the window went away.
  EXPECT_TRUE(window->destroyed);
}

// The drag-region toggle answers null for the non-resizable "fixed" window but leaves it
// unmaximized, while the same call maximizes the resizable main window.
TEST_F(WindowCommands, TheDragRegionToggleLeavesAFixedSizeWindowAlone) {
  shell::WindowOptions options{.label = "fixed", .resizable = false};
  ASSERT_TRUE(app->create_window(options));
  EXPECT_EQ(call("window", "internal_toggle_maximize", {{"label", "fixed"}}), "null");
  EXPECT_EQ(call("window", "is_maximized", {{"label", "fixed"}}), "false");
  EXPECT_EQ(call("window", "internal_toggle_maximize"), "null");
  EXPECT_EQ(call("window", "is_maximized"), "true");
  EXPECT_EQ(call("window", "start_dragging"), "null");
  // start_dragging reaches the headless window exactly once.
  EXPECT_EQ(window->drag_count, 1);
}

TEST_F(WindowCommands, ARefusedOperationAnswersAnErrorNotSuccess) {
  // With refusal switched on, minimize answers an error and the window's state stays unchanged.
  record->window_manager_refuses = true;
  EXPECT_EQ(call("window", "minimize"), "error: the window manager did not minimize the window");
  EXPECT_EQ(call("window", "is_minimized"), "false");
  // A hidden window takes the request for when it is shown again.
  window->hide();
  EXPECT_EQ(call("window", "maximize"), "null");
}

TEST_F(WindowCommands, NothingReachesAWindowThatIsGone) {
  // A page listener in the window, then the window goes away.
  ASSERT_NE(call("event", "listen", {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 7}}).rfind("error", 0),
            0u);
  // Sent before the destroy but answered after it, the call finds no window and reports that.
  auto late = send("window", "title");  // queued before the window goes
  window->destroy();
  EXPECT_EQ(answer_of(late), "error: window not found");
  // After the window is gone, evaluation fails, and publishing to a listener in it returns an
  // error instead of succeeding.
  EXPECT_FALSE(view->evaluate_script("1"));
  auto published = bridge::emit(*app, "ping");
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().message, "the web view is closed");
}

TEST_F(WindowCommands, WindowEventsReachTheirListenersWithTheirPayloads) {
  shell::WindowOptions options{.label = "other"};
  ASSERT_TRUE(app->create_window(options));
  // The new window's web view is reached through the record, and the drain lets its creation
  // finish before listeners are added.
  auto* other = &record->windows.back()->headless_webview();
  drain();
  auto listen = [&](shell::headless::HeadlessWebView& in, const std::string& event, const std::string& target) {
    shell::Invocation call;
    call.command = "listen";
    call.body = Json{{"event", event}, {"target", Json::parse(target)}, {"handler", 1}};
    call.webview_label = call.window_label = in.label();
    std::optional<std::uint32_t> id;
    // The id is read right after `handle`, so this lambda depends on `listen` answering before
    // `handle` returns.
    call.respond = [&id](shell::CallAnswer answer) { id = std::get<shell::AnswerJson>(answer).value.get<std::uint32_t>(); };
    app->facility("event")->handle(*app, call);
    return *id;
  };
  // For each event, the main view listens with a Window "main" target and the other view with an
  // Any target, so the deliveries show which targets each window event reaches.
  for (const char* name : {"canopy://drag-enter", "canopy://drag-over", "canopy://drag-drop", "canopy://drag-leave",
                           "canopy://scale-change", "canopy://theme-changed"}) {
    listen(*view, name, R"({"kind":"Window","label":"main"})");
    listen(*other, name, R"({"kind":"Any"})");
  }
  // The registration scripts are drained and cleared so that only event deliveries are counted
  // below.
  drain();
  view->evaluated.clear();
  other->evaluated.clear();

  using Kind = shell::WindowEvent::Kind;
  // Each event is labelled "main" and filled by the lambda. It is drained immediately, so each
  // event gives the view its own evaluation, in firing order.
  auto fire = [&](Kind kind, auto&& fill) {
    shell::WindowEvent event;
    event.kind = kind;
    event.label = "main";
    fill(event);
    app->emit_window_event(event);
    drain();
  };
  fire(Kind::drag_enter, [](auto& e) {
    // The second path holds quote characters, which must come out escaped in the JSON payload.
    e.paths = {"/home/me/a b.png", "/tmp/\"q\".txt"};
    e.position = {30, 40};
  });
  fire(Kind::drag_over, [](auto& e) { e.position = {31, 41}; });
  fire(Kind::drag_drop, [](auto& e) {
    e.paths = {"/home/me/a b.png"};
    e.position = {32, 42};
  });
  fire(Kind::drag_leave, [](auto&) {});
  fire(Kind::scale_changed, [](auto& e) {
    e.scale_factor = 2;
    e.size = {2560, 1600};
  });
  fire(Kind::theme_changed, [](auto& e) { e.theme = "dark"; });

  // Drag events carry paths only for enter and drop, and drag-leave has no payload. The scale
  // event is rendered with the float 2.0.
  const char* expected[] = {
      R"({event: "canopy://drag-enter", payload: {"paths":["/home/me/a b.png","/tmp/\"q\".txt"],"position":{"x":30,"y":40}}})",
      R"({event: "canopy://drag-over", payload: {"position":{"x":31,"y":41}}})",
      R"({event: "canopy://drag-drop", payload: {"paths":["/home/me/a b.png"],"position":{"x":32,"y":42}}})",
      R"({event: "canopy://drag-leave", payload: null})",
      R"({event: "canopy://scale-change", payload: {"scaleFactor":2.0,"size":{"height":1600,"width":2560}}})",
      R"({event: "canopy://theme-changed", payload: "dark"})",
  };
  ASSERT_EQ(view->evaluated.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_NE(view->evaluated[i].find(expected[i]), std::string::npos) << view->evaluated[i];
    // An empty id list would mean the event reached the view without matching its listener.
    EXPECT_EQ(view->evaluated[i].find("}, []"), std::string::npos) << "the listener is among the ids";
  }
  // The other web view hears the window's scale and theme (its listener's target is Any) but not
  // the drags over the main web view.
  ASSERT_EQ(other->evaluated.size(), 2u);
  EXPECT_NE(other->evaluated[0].find("canopy://scale-change"), std::string::npos);
  EXPECT_NE(other->evaluated[1].find("canopy://theme-changed"), std::string::npos);
}

}  // namespace
}  // namespace bridge_test
