/*
 * Keeps the event listeners of pages and of native code, and publishes events to them. Event names
 * are checked against a Unicode rule, and targets are read from and written to JSON.
 * target_matches decides whether a publication's target reaches a listener's record. One mutex
 * guards both listener tables. Each emit first copies out, under the lock, the web views with
 * their matching listener ids and the matching native handlers. It then schedules one delivery
 * script per web view and calls the handlers with the lock released.
 */
#include "bridge/events.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/json_reader.h"
#include "bridge/answer.h"
#include "bridge/bridge_state.h"
#include "bridge/script_queue.h"
#include "shell/app.h"
#include "shell/main_thread.h"

namespace bridge {
namespace {

// Page and native listeners share this counter, so every listener id in the process is distinct.
std::atomic<ListenerId> listener_counter{0};

// Unicode alphabetic characters count, as do decimal digits, letter numbers and other numbers, so
// "écran" and "①" are allowed.
bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

struct KindName {
  EventTarget::Kind kind;
  std::string_view name;
  bool labelled;
};
// Maps each kind to its JSON name. Labelled kinds carry a "label" field both when read and when
// written.
constexpr KindName kind_names[] = {
    {EventTarget::Kind::any, "Any", false},
    {EventTarget::Kind::any_label, "AnyLabel", true},
    {EventTarget::Kind::app, "App", false},
    {EventTarget::Kind::window, "Window", true},
    {EventTarget::Kind::webview, "Webview", true},
    {EventTarget::Kind::webview_window, "WebviewWindow", true},
};

const KindName& kind_name(EventTarget::Kind kind) {
  for (const auto& entry : kind_names) {
    if (entry.kind == kind) return entry;
  }
  // A kind missing from the table is written as "Any".
  return kind_names[0];
}

base::Result<void> deliver_to_pages(shell::App& app, const std::string& event, const std::string& payload_json,
                                    std::vector<std::pair<std::string, std::vector<ListenerId>>> deliveries) {
  for (auto& [label, ids] : deliveries) {
    // Returns at the first closed web view. Web views later in the list are not scheduled, and the
    // callers then return before calling any native listener.
    if (!app.window(label)) return base::fail("the web view is closed");
    schedule_script(app, label, delivery_script(event, payload_json, ids));
  }
  return {};
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  while (at < length) {
    UChar32 c;
    U8_NEXT(name.data(), at, length, c);
    if (c < 0) return false;
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!is_alphanumeric(c)) return false;
  }
  return true;
}

base::Result<std::string> read_event_name(const shell::Json& value) {
  auto name = base::read_value<std::string>(value);
  if (!name) return name;
  if (!is_valid_event_name(*name)) return base::fail(std::string(event_name_rule));
  return name;
}

base::Result<EventTarget> read_event_target(const shell::Json& value) {
  if (!value.is_object()) {
    return base::fail("invalid type: " + base::describe_json_value(value) + ", expected an event target");
  }
  auto kind = base::read_field<std::string>(value, "kind");
  if (!kind) return std::unexpected(kind.error());
  // Kind names compare case-sensitively, so "window" fails with the unknown-variant error. The
  // label is read only for labelled kinds and ignored otherwise.
  for (const auto& entry : kind_names) {
    if (entry.name != *kind) continue;
    EventTarget target{entry.kind, {}};
    if (entry.labelled) {
      auto label = base::read_field<std::string>(value, "label");
      if (!label) return std::unexpected(label.error());
      target.label = std::move(*label);
    }
    return target;
  }
  return base::fail("unknown variant `" + *kind +
                    "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
}

shell::Json target_json(const EventTarget& target) {
  const KindName& entry = kind_name(target.kind);
  shell::Json json = {{"kind", std::string(entry.name)}};
  if (entry.labelled) json["label"] = target.label;
  return json;
}

bool target_matches(const EventTarget& publication, const EventTarget& record) {
  using Kind = EventTarget::Kind;
  // Example: publication {Window, "main"} reaches records {AnyLabel, "main"} and {Window, "main"}
  // but not {Webview, "main"}. Publication {AnyLabel, "main"} reaches every non-App record
  // labelled "main". Any on either side always matches.
  if (record.kind == Kind::any || publication.kind == Kind::any) return true;
  switch (publication.kind) {
    case Kind::app:
      return record.kind == Kind::app;
    case Kind::any_label:
      return record.kind != Kind::app && record.label == publication.label;
    case Kind::window:
    case Kind::webview:
    case Kind::webview_window:
      return (record.kind == Kind::any_label || record.kind == publication.kind) && record.label == publication.label;
    case Kind::any:
      return true;
  }
  return false;
}

ListenerId next_listener_id() { return listener_counter.fetch_add(1, std::memory_order_relaxed); }

void EventRegistry::add_page_listener(const std::string& webview, const std::string& event, PageListener listener) {
  std::lock_guard lock(mutex_);
  pages_[webview][event].push_back(std::move(listener));
}

void EventRegistry::remove_page_listener(const std::string& webview, const std::string& event, ListenerId id) {
  std::lock_guard lock(mutex_);
  // Empty per-event lists and empty per-web-view maps are erased, so the table holds only web
  // views that still have listeners.
  auto view = pages_.find(webview);
  if (view == pages_.end()) return;
  auto listeners = view->second.find(event);
  if (listeners == view->second.end()) return;
  std::erase_if(listeners->second, [id](const PageListener& listener) { return listener.id == id; });
  if (listeners->second.empty()) view->second.erase(listeners);
  if (view->second.empty()) pages_.erase(view);
}

ListenerId EventRegistry::add_native_listener(const std::string& event, std::optional<EventTarget> target,
                                              NativeListener handler) {
  ListenerId id = next_listener_id();
  std::lock_guard lock(mutex_);
  natives_.emplace(id, NativeRecord{event, target.value_or(EventTarget{}), std::move(handler)});
  return id;
}

void EventRegistry::remove_native_listener(ListenerId id) {
  // Declared before the lock, so the handler is destroyed only after the lock is released; its
  // destructor can then use the registry without deadlock.
  NativeListener released;
  std::lock_guard lock(mutex_);
  if (auto found = natives_.find(id); found != natives_.end()) {
    released = std::move(found->second.handler);
    natives_.erase(found);
  }
}

std::vector<std::pair<std::string, std::vector<ListenerId>>> EventRegistry::page_deliveries(
    const std::string& event, const std::function<bool(const EventTarget&)>& accepts) const {
  std::vector<std::pair<std::string, std::vector<ListenerId>>> deliveries;
  std::lock_guard lock(mutex_);
  for (const auto& [webview, events] : pages_) {
    auto listeners = events.find(event);
    if (listeners == events.end() || listeners->second.empty()) continue;
    std::vector<ListenerId> ids;
    for (const auto& listener : listeners->second) {
      if (accepts(listener.target)) ids.push_back(listener.id);
    }
    // A web view whose listeners all fail the filter still gets an entry, with an empty id list,
    // and so receives a delivery script with "[]".
    deliveries.emplace_back(webview, std::move(ids));
  }
  return deliveries;
}

std::vector<std::pair<ListenerId, NativeListener>> EventRegistry::native_deliveries(
    const std::string& event, const std::function<bool(const EventTarget&)>& accepts) const {
  std::vector<std::pair<ListenerId, NativeListener>> deliveries;
  std::lock_guard lock(mutex_);
  for (const auto& [id, record] : natives_) {
    // Handlers are copied out so they run after the lock is released. A handler may then listen or
    // unlisten without deadlocking on the non-recursive mutex.
    if (record.event == event && accepts(record.target)) deliveries.emplace_back(id, record.handler);
  }
  return deliveries;
}

base::Result<void> emit_filtered(shell::App& app, const std::string& event, const shell::Json& payload,
                                 const std::function<bool(const EventTarget&)>& accepts) {
  EventRegistry& registry = bridge_state(app).events;
  // The payload is serialized once for every web view, and page scripts are scheduled before any
  // native handler runs.
  auto delivered = deliver_to_pages(app, event, json_text(payload), registry.page_deliveries(event, accepts));
  if (!delivered) return delivered;
  for (const auto& [id, handler] : registry.native_deliveries(event, accepts)) handler(Event{event, payload, id});
  return {};
}

base::Result<void> emit(shell::App& app, const std::string& event, const shell::Json& payload) {
  return emit_filtered(app, event, payload, [](const EventTarget&) { return true; });
}

base::Result<void> emit_to(shell::App& app, const EventTarget& target, const std::string& event,
                           const shell::Json& payload) {
  return emit_filtered(app, event, payload,
                       [&target](const EventTarget& record) { return target_matches(target, record); });
}

base::Result<void> emit_in_webview(shell::App& app, const std::string& webview_label, const std::string& event,
                                   const shell::Json& payload) {
  EventRegistry& registry = bridge_state(app).events;
  auto deliveries = registry.page_deliveries(event, [](const EventTarget&) { return true; });
  // Page listeners of other web views are dropped whatever their target. Native listeners are
  // matched as if the event targeted this web view.
  std::erase_if(deliveries, [&webview_label](const auto& delivery) { return delivery.first != webview_label; });
  auto delivered = deliver_to_pages(app, event, json_text(payload), std::move(deliveries));
  if (!delivered) return delivered;
  const EventTarget webview{EventTarget::Kind::webview, webview_label};
  for (const auto& [id, handler] : registry.native_deliveries(
           event, [&webview](const EventTarget& record) { return target_matches(webview, record); })) {
    handler(Event{event, payload, id});
  }
  return {};
}

ListenerId listen(shell::App& app, const std::string& event, NativeListener handler, std::optional<EventTarget> target) {
  return bridge_state(app).events.add_native_listener(event, std::move(target), std::move(handler));
}

void unlisten(shell::App& app, ListenerId id) { bridge_state(app).events.remove_native_listener(id); }

std::string listener_registration_script(const std::string& event, ListenerId id, const EventTarget& target,
                                         std::uint32_t handler) {
  const std::string name = js_string(event);
  // The registry object is created on first use as a non-enumerable, configurable window property.
  // Each listener becomes a read-only, enumerable property named by its id, holding the target's
  // JSON and the page's handler id.
  return "(function () {\n"
         "  const registry = window.__internal_unstable_listeners_object_id__ ||\n"
         "    (Object.defineProperty(window, '__internal_unstable_listeners_object_id__', {value: Object.create(null), "
         "configurable: true}), window.__internal_unstable_listeners_object_id__);\n"
         "  const listeners = registry[" + name + "] || (registry[" + name + "] = Object.create(null));\n"
         "  Object.defineProperty(listeners, " + std::to_string(id) + ", {value: {target: " +
         json_text(target_json(target)) + ", handlerId: " + std::to_string(handler) +
         "}, configurable: true, enumerable: true, writable: false});\n"
         "})();";
}

std::string delivery_script(const std::string& event, const std::string& payload_json,
                            const std::vector<ListenerId>& ids) {
  std::string list = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) list += ',';
    list += std::to_string(ids[i]);
  }
  list += ']';
  // The optional call makes the script do nothing when the page has not defined the delivery
  // function.
  return "window.__internal_unstable_listeners_function_id__?.({event: " + js_string(event) + ", payload: " +
         payload_json + "}, " + list + ");";
}

}  // namespace bridge
