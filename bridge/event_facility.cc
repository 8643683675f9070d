#include <cmath>

#include "bridge/args.h"
#include "bridge/bridge_state.h"
#include "bridge/events.h"
#include "bridge/facilities.h"
#include "bridge/window_records.h"
#include "shell/app.h"

namespace bridge {
namespace {

using ReadName = std::function<base::Result<std::string>(const shell::Json&)>;
using ReadTarget = std::function<base::Result<EventTarget>(const shell::Json&)>;
// These are stored as std::function so they can be passed to Args::required_with as readers.
const ReadName name_reader = read_event_name;
const ReadTarget target_reader = read_event_target;

void listen_command(shell::App& app, shell::Invocation& call) {
  // Arguments are read in order, and the first failing one gives the error the page receives.
  Args args(call);
  auto event = args.required_with<std::string>("event", name_reader);
  if (!event) return call.respond(shell::answer_error(event.error().message));
  auto target = args.required_with<EventTarget>("target", target_reader);
  if (!target) return call.respond(shell::answer_error(target.error().message));
  auto handler = args.required<std::uint32_t>("handler");
  if (!handler) return call.respond(shell::answer_error(handler.error().message));

  auto window = app.window(call.webview_label);
  if (!window) return call.respond(shell::answer_error("failed to acquire webview reference"));
  const ListenerId id = next_listener_id();
  // The script is evaluated on the window's main thread before the record is added, so a failed
  // evaluation leaves no record. The answer is the listener id, drawn from the same counter as
  // native listener ids.
  auto scheduled = window->on_main().webview().evaluate_script(listener_registration_script(*event, id, *target, *handler));
  if (!scheduled) return call.respond(shell::answer_error(scheduled.error().message));
  bridge_state(app).events.add_page_listener(call.webview_label, *event, {id, *target, *handler});
  call.respond(shell::answer_ok(id));
}

void unlisten_command(shell::App& app, shell::Invocation& call) {
  Args args(call);
  auto event = args.required_with<std::string>("event", name_reader);
  if (!event) return call.respond(shell::answer_error(event.error().message));
  auto id = args.required<std::uint32_t>("eventId");
  if (!id) return call.respond(shell::answer_error(id.error().message));
  // Removing an unknown id or event is not an error; the call is answered ok either way.
  bridge_state(app).events.remove_page_listener(call.webview_label, *event, *id);
  call.respond(shell::answer_ok());
}

void emit_command(shell::App& app, shell::Invocation& call, bool targeted) {
  Args args(call);
  EventTarget target;
  // Only emit_to reads a target, and it does so before the event name. Plain emit keeps a
  // default-constructed target.
  if (targeted) {
    auto read = args.required_with<EventTarget>("target", target_reader);
    if (!read) return call.respond(shell::answer_error(read.error().message));
    target = std::move(*read);
  }
  auto event = args.required_with<std::string>("event", name_reader);
  if (!event) return call.respond(shell::answer_error(event.error().message));
  auto payload = args.optional<shell::Json>("payload");
  if (!payload) return call.respond(shell::answer_error(payload.error().message));
  // An absent payload is published as null. The answer is the publication's result, for example an
  // error for a closed web view.
  auto published = emit_to(app, target, *event, payload->value_or(nullptr));
  call.respond(published ? shell::answer_ok() : shell::answer_error(published.error().message));
}

// Publishes the shell's window events under the "canopy://" prefix.
void publish_window_event(shell::App& app, const shell::WindowEvent& event) {
  using Kind = shell::WindowEvent::Kind;
  std::string name;
  // Close, destroy, focus and blur events leave this payload default-constructed.
  shell::Json payload;
  switch (event.kind) {
    case Kind::resized:
      name = "canopy://resize";
      payload = size_json(event.size);
      break;
    case Kind::moved:
      name = "canopy://move";
      payload = position_json(event.position);
      break;
    case Kind::close_requested: name = "canopy://close-requested"; break;
    case Kind::destroyed: name = "canopy://destroyed"; break;
    case Kind::focused: name = "canopy://focus"; break;
    case Kind::unfocused: name = "canopy://blur"; break;
    case Kind::scale_changed:
      name = "canopy://scale-change";
      payload = {{"scaleFactor", event.scale_factor}, {"size", size_json(event.size)}};
      break;
    case Kind::theme_changed:
      name = "canopy://theme-changed";
      payload = event.theme;
      break;
    // The drag-and-drop events belong to the web view under the pointer.
    case Kind::drag_enter:
      (void)emit_in_webview(app, event.label, "canopy://drag-enter",
                            {{"paths", event.paths}, {"position", position_json(event.position)}});
      return;
    case Kind::drag_over:
      (void)emit_in_webview(app, event.label, "canopy://drag-over", {{"position", position_json(event.position)}});
      return;
    case Kind::drag_drop:
      (void)emit_in_webview(app, event.label, "canopy://drag-drop",
                            {{"paths", event.paths}, {"position", position_json(event.position)}});
      return;
    case Kind::drag_leave:
      (void)emit_in_webview(app, event.label, "canopy://drag-leave", nullptr);
      return;
  }
  // Only page listener records of kind any, or of kind window or webview-window with this label,
  // receive the event. Records of kind webview, any-label or app do not. A failure to publish is
  // ignored.
  const std::string& label = event.label;
  (void)emit_filtered(app, name, payload, [&label](const EventTarget& record) {
    return record.kind == EventTarget::Kind::any ||
           ((record.kind == EventTarget::Kind::window || record.kind == EventTarget::Kind::webview_window) &&
            record.label == label);
  });
}

class EventFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "event"; }

  // Returning false for an unknown command lets the dispatcher answer "not found".
  bool handle(shell::App& app, shell::Invocation& call) override {
    if (call.command == "listen") {
      listen_command(app, call);
    } else if (call.command == "unlisten") {
      unlisten_command(app, call);
    } else if (call.command == "emit") {
      emit_command(app, call, false);
    } else if (call.command == "emit_to") {
      emit_command(app, call, true);
    } else {
      return false;
    }
    return true;
  }

  void on_window_event(shell::App& app, const shell::WindowEvent& event) override {
    publish_window_event(app, event);
  }

  // Both events carry the one label the shell passes for the new window.
  void on_window_created(shell::App& app, const std::string& label) override {
    (void)emit(app, "canopy://window-created", {{"label", label}});
    (void)emit(app, "canopy://webview-created", {{"label", label}});
  }
};

}  // namespace

std::unique_ptr<shell::Facility> make_event_facility() { return std::make_unique<EventFacility>(); }

}  // namespace bridge
