// The built-in "window" and "webview" command groups: the page drives its own window.
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/args.h"
#include "bridge/facilities.h"
#include "bridge/window_operations.h"
#include "bridge/window_records.h"
#include "shell/app.h"

namespace bridge {
namespace {

using shell::Json;
using shell::WindowImpl;

// How long the window manager has to carry out an action before it counts as refused.
constexpr auto settle_limit = std::chrono::seconds(2);

// The label argument: absent, null or empty means the caller's own.
base::Result<std::string> target_label(const shell::Invocation& call, const std::string& own) {
  // A failed read of the argument goes back to the caller as its error. Otherwise a missing label,
  // a null one and "" all fall back to `own`: {"label": "settings"} targets "settings", while {}
  // and {"label": ""} target the caller's own window or web view.
  auto label = Args(call).optional<std::string>("label");
  if (!label) return std::unexpected(label.error());
  return label->value_or("").empty() ? own : **label;
}

// One state-changing command. run_window_command calls `perform` once; when `done` is set, it then
// polls `done` until it holds or settle_limit passes, and answers with `refusal` if time runs out.
struct Action {
  // Called once, with the window reached through on_main(), inside the queued step.
  std::function<void(WindowImpl&)> perform;
  // The state the window shows once the action is done; none when it is done at once.
  std::function<bool(const WindowImpl&)> done;
  std::string_view refusal;  // the answer when the window manager does not carry it out
};

// A state change the window manager applies; a hidden window applies it when it is shown.
Action state_action(void (WindowImpl::*operation)(), bool (WindowImpl::*state)() const, bool wanted,
                    std::string_view refusal) {
  // The check passes at once for a hidden window, so minimising or maximising a hidden window
  // answers ok without waiting. On a visible window, "maximize" waits until is_maximized() returns
  // true.
  return {[operation](WindowImpl& window) { (window.*operation)(); },
          [state, wanted](const WindowImpl& window) { return !window.is_visible() || (window.*state)() == wanted; },
          refusal};
}

// Names it does not know give nullopt, which run_window_command answers with "Command <name> not
// found". Toggle and focus read the window's state here, before perform runs, to choose what to
// do.
std::optional<Action> action_for(std::string_view command, const WindowImpl& window) {
  // Closing has no check, so the call is answered ok as soon as the close is requested.
  if (command == "close") return Action{[](WindowImpl& w) { w.request_close(); }, nullptr, {}};
  if (command == "hide") {
    return Action{[](WindowImpl& w) { w.hide(); }, [](const WindowImpl& w) { return !w.is_visible(); },
                  "the window system did not hide the window"};
  }
  if (command == "show") {
    return Action{[](WindowImpl& w) { w.show(); }, [](const WindowImpl& w) { return w.is_visible(); },
                  "the window system did not show the window"};
  }
  if (command == "minimize") {
    return state_action(&WindowImpl::minimize, &WindowImpl::is_minimized, true,
                        "the window manager did not minimize the window");
  }
  if (command == "maximize") {
    return state_action(&WindowImpl::maximize, &WindowImpl::is_maximized, true,
                        "the window manager did not maximize the window");
  }
  if (command == "unmaximize") {
    return state_action(&WindowImpl::unmaximize, &WindowImpl::is_maximized, false,
                        "the window manager did not unmaximize the window");
  }
  if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
    // On a non-resizable window the internal toggle becomes a no-op that answers ok at once. The
    // public toggle_maximize skips this test.
    if (command == "internal_toggle_maximize" && !window.is_resizable()) return Action{[](WindowImpl&) {}, nullptr, {}};
    // The current state picks the direction. A maximised window gets the unmaximize action, with
    // its refusal text and its check; any other window gets maximize. The recursion ends after one
    // level because those names return directly.
    return window.is_maximized() ? action_for("unmaximize", window) : action_for("maximize", window);
  }
  if (command == "set_focus") {
    // Only a visible, not minimised window takes focus; for any other nothing happens.
    if (!window.is_visible() || window.is_minimized()) return Action{[](WindowImpl&) {}, nullptr, {}};
    return Action{[](WindowImpl& w) { w.focus(); }, [](const WindowImpl& w) { return w.is_focused(); },
                  "the window manager did not give the window focus"};
  }
  return std::nullopt;
}

// Read-only commands are answered from the window's current state. Nullopt lets the caller try the
// action commands next.
std::optional<Json> query(std::string_view command, const WindowImpl& window) {
  using Flag = bool (WindowImpl::*)() const;
  // The flag table is built once and scanned in order. A name added here must also be added to
  // labelled_commands, or handle never queues it.
  static const std::pair<std::string_view, Flag> flags[] = {
      {"is_fullscreen", &WindowImpl::is_fullscreen},       {"is_minimized", &WindowImpl::is_minimized},
      {"is_maximized", &WindowImpl::is_maximized},         {"is_focused", &WindowImpl::is_focused},
      {"is_decorated", &WindowImpl::is_decorated},         {"is_resizable", &WindowImpl::is_resizable},
      {"is_maximizable", &WindowImpl::is_maximizable},     {"is_minimizable", &WindowImpl::is_minimizable},
      {"is_closable", &WindowImpl::is_closable},           {"is_visible", &WindowImpl::is_visible},
      {"is_enabled", &WindowImpl::is_enabled},             {"is_always_on_top", &WindowImpl::is_always_on_top},
  };
  for (const auto& [name, flag] : flags) {
    if (command == name) return Json((window.*flag)());
  }
  if (command == "title") return Json(window.title());
  if (command == "theme") return Json(window.theme());
  if (command == "scale_factor") return Json(window.scale_factor());
  // Positions and sizes take the shapes in window_records: {"x","y"} and {"width","height"}.
  if (command == "inner_position") return position_json(window.inner_position());
  if (command == "outer_position") return position_json(window.outer_position());
  if (command == "inner_size") return size_json(window.inner_size());
  if (command == "outer_size") return size_json(window.outer_size());
  if (command == "current_monitor") {
    auto monitor = window.current_monitor();
    // A window with no current monitor answers ok with JSON null, not an error.
    return monitor ? monitor_json(*monitor) : Json(nullptr);
  }
  return std::nullopt;
}

// handle forwards a command to run_window_command only when it is listed here. Any other name that
// is not a desktop query is left to the bridge as unknown.
constexpr std::string_view labelled_commands[] = {
    "close", "hide", "show", "minimize", "maximize", "unmaximize", "toggle_maximize", "internal_toggle_maximize",
    "set_focus", "start_dragging", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
    "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
    "is_always_on_top", "title", "theme", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "current_monitor",
};

bool is_labelled(std::string_view command) {
  for (auto name : labelled_commands) {
    if (name == command) return true;
  }
  return false;
}

// Runs one labelled window command on the main thread, after every operation asked for before it.
void run_window_command(shell::App& app, const std::string& label, shell::Invocation call,
                        WindowOperations::Finish finish) {
  // The label is resolved when the step runs, not when it was queued. A window closed by an
  // earlier queued step therefore answers "window not found".
  auto window = app.window(label);
  if (!window) {
    call.respond(shell::answer_error("window not found"));
    return finish();
  }
  WindowImpl& impl = window->on_main();
  // Dragging is answered from its own result, with the failure's message passed through as the
  // error text.
  if (call.command == "start_dragging") {
    auto started = impl.start_dragging();
    call.respond(started ? shell::answer_ok() : shell::answer_error(started.error().message));
    return finish();
  }
  // Queries are tried before actions; the two sets of names do not overlap.
  if (auto answer = query(call.command, impl)) {
    call.respond(shell::answer_ok(std::move(*answer)));
    return finish();
  }
  auto action = action_for(call.command, impl);
  if (!action) {
    call.respond(shell::answer_error("Command " + call.command + " not found"));
    return finish();
  }
  action->perform(impl);
  // A missing check means the action counts as done as soon as perform returns.
  if (!action->done) {
    call.respond(shell::answer_ok());
    return finish();
  }
  // The window may go away while the window manager works: look it up again each time.
  auto done = [&app, label, check = action->done] {
    auto current = app.window(label);
    return !current || check(current->on_main());
  };
  // await_condition checks once right away, so an effect applied at once answers within this step;
  // otherwise it looks again every 10 ms for up to settle_limit. finish runs only from this
  // callback, so the queue holds back later operations until then. For example, "maximize"
  // followed by "is_maximized" reads the state only after it changed or two seconds passed.
  await_condition(done, settle_limit,
                  [call = std::move(call), refusal = std::string(action->refusal), finish](bool settled) {
                    call.respond(settled ? shell::answer_ok() : shell::answer_error(refusal));
                    finish();
                  });
}

// These commands take no label and are checked before the labelled ones.
bool is_desktop_query(std::string_view command) {
  return command == "available_monitors" || command == "primary_monitor" || command == "monitor_from_point" ||
         command == "cursor_position" || command == "get_all_windows";
}

// Commands without a label: the desktop's monitors, the pointer, the list of windows.
base::Result<Json> desktop_query(shell::App& app, const shell::Invocation& call) {
  shell::Backend& backend = app.backend();
  if (call.command == "available_monitors") {
    Json list = Json::array();
    for (const auto& monitor : backend.available_monitors()) list.push_back(monitor_json(monitor));
    return list;
  }
  if (call.command == "primary_monitor") {
    auto monitor = backend.primary_monitor();
    return monitor ? monitor_json(*monitor) : Json(nullptr);
  }
  if (call.command == "monitor_from_point") {
    Args args(call);
    auto x = args.required<double>("x");
    if (!x) return std::unexpected(x.error());
    auto y = args.required<double>("y");
    if (!y) return std::unexpected(y.error());
    // Coordinates are floored before the cast, so -0.5 becomes -1 and 10.9 becomes 10.
    auto monitor = backend.monitor_from_point(
        {static_cast<std::int32_t>(std::floor(*x)), static_cast<std::int32_t>(std::floor(*y))});
    return monitor ? monitor_json(*monitor) : Json(nullptr);
  }
  if (call.command == "cursor_position") return position_json(backend.cursor_position());
  // Any other name arriving here is get_all_windows, because handle calls desktop_query only for
  // names that pass is_desktop_query.
  return Json(app.window_labels());  // get_all_windows
}

class WindowFacility final : public shell::Facility {
 public:
  explicit WindowFacility(std::shared_ptr<WindowOperations> operations) : operations_(std::move(operations)) {}
  std::string_view name() const override { return "window"; }

  // Returns true once it has taken the call, whether the answer comes now or from a queued step.
  // It returns false to let the bridge report the command. Desktop queries go through the same
  // queue, so they see the effect of earlier window operations.
  bool handle(shell::App& app, shell::Invocation& call) override {
    if (is_desktop_query(call.command)) {
      operations_->enqueue([&app, call = std::move(call)](WindowOperations::Finish finish) {
        auto answer = desktop_query(app, call);
        call.respond(answer ? shell::answer_ok(std::move(*answer)) : shell::answer_error(answer.error().message));
        finish();
      });
      return true;
    }
    if (!is_labelled(call.command)) return false;  // not on this platform: the bridge's not-found
    // The label is resolved on the calling thread; a bad label argument is answered at once and
    // nothing is queued.
    auto label = target_label(call, call.window_label);
    if (!label) {
      call.respond(shell::answer_error(label.error().message));
      return true;
    }
    // The resolved label is copied into the step, so the window is looked up only when the step
    // runs.
    operations_->enqueue([&app, label = *label, call = std::move(call)](WindowOperations::Finish finish) {
      run_window_command(app, label, call, std::move(finish));
    });
    return true;
  }

 private:
  std::shared_ptr<WindowOperations> operations_;
};

class WebviewFacility final : public shell::Facility {
 public:
  explicit WebviewFacility(std::shared_ptr<WindowOperations> operations) : operations_(std::move(operations)) {}
  std::string_view name() const override { return "webview"; }

  bool handle(shell::App& app, shell::Invocation& call) override {
    // The list is built on the main thread inside the queue, after every earlier operation.
    if (call.command == "get_all_webviews") {
      operations_->enqueue([&app, call = std::move(call)](WindowOperations::Finish finish) {
        Json list = Json::array();
        // Every window holds one web view of the same label.
        for (const auto& label : app.window_labels()) list.push_back({{"windowLabel", label}, {"label", label}});
        call.respond(shell::answer_ok(std::move(list)));
        finish();
      });
      return true;
    }
    if (call.command != "webview_position" && call.command != "webview_size" &&
        call.command != "internal_toggle_devtools") {
      return false;
    }
    // Without a label argument, the caller's own web view is the target.
    auto label = target_label(call, call.webview_label);
    if (!label) {
      call.respond(shell::answer_error(label.error().message));
      return true;
    }
    operations_->enqueue([&app, label = *label, call = std::move(call)](WindowOperations::Finish finish) {
      // A web view is reached through the window of the same label, so a missing window answers
      // "webview not found".
      auto window = app.window(label);
      if (!window) {
        call.respond(shell::answer_error("webview not found"));
        return finish();
      }
      shell::WebViewImpl& webview = window->on_main().webview();
      if (call.command == "webview_position") {
        call.respond(shell::answer_ok(position_json(webview.position())));
      } else if (call.command == "webview_size") {
        call.respond(shell::answer_ok(size_json(webview.size())));
      } else {
        webview.toggle_devtools();
        call.respond(shell::answer_ok());
      }
      finish();
    });
    return true;
  }

 private:
  std::shared_ptr<WindowOperations> operations_;
};

}  // namespace

// The facility takes its share of `operations`; handing the same queue to the webview facility
// keeps both groups' commands in one order.
std::unique_ptr<shell::Facility> make_window_facility(std::shared_ptr<WindowOperations> operations) {
  return std::make_unique<WindowFacility>(std::move(operations));
}

std::unique_ptr<shell::Facility> make_webview_facility(std::shared_ptr<WindowOperations> operations) {
  return std::make_unique<WebviewFacility>(std::move(operations));
}

}  // namespace bridge
