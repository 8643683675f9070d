#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "shell/json.h"

namespace shell {
class App;
}

namespace bridge {

using ListenerId = std::uint32_t;

struct EventTarget {
  enum class Kind { any, any_label, app, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;  // any_label, window, webview, webview_window
  bool operator==(const EventTarget&) const = default;
};

inline constexpr std::string_view event_name_rule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Letters and digits (Unicode), "-", "/", ":" and "_"; the empty name passes.
[[nodiscard]] bool is_valid_event_name(std::string_view name);
[[nodiscard]] base::Result<std::string> read_event_name(const shell::Json& value);
[[nodiscard]] base::Result<EventTarget> read_event_target(const shell::Json& value);
[[nodiscard]] shell::Json target_json(const EventTarget& target);

// Whether a listener registered with `record` receives a publication aimed at `publication`
// (a record with target Any always does).
[[nodiscard]] bool target_matches(const EventTarget& publication, const EventTarget& record);

// The next listener id; one counter for page and native listeners of the whole process.
[[nodiscard]] ListenerId next_listener_id();

struct Event {
  std::string name;
  shell::Json payload;
  ListenerId id = 0;
};
using NativeListener = std::function<void(const Event&)>;

// Which page and native handlers listen to which events. One lock for all of it.
class EventRegistry {
 public:
  struct PageListener {
    ListenerId id;
    EventTarget target;
    std::uint32_t handler;
  };

  void add_page_listener(const std::string& webview, const std::string& event, PageListener listener);
  void remove_page_listener(const std::string& webview, const std::string& event, ListenerId id);
  ListenerId add_native_listener(const std::string& event, std::optional<EventTarget> target, NativeListener handler);
  void remove_native_listener(ListenerId id);

  // Per web view with listeners of the event: the ids of those whose target the filter accepts.
  // A web view with listeners but no accepted one is listed with no ids.
  [[nodiscard]] std::vector<std::pair<std::string, std::vector<ListenerId>>> page_deliveries(
      const std::string& event, const std::function<bool(const EventTarget&)>& accepts) const;
  [[nodiscard]] std::vector<std::pair<ListenerId, NativeListener>> native_deliveries(
      const std::string& event, const std::function<bool(const EventTarget&)>& accepts) const;

 private:
  struct NativeRecord {
    std::string event;
    EventTarget target;
    NativeListener handler;
  };
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, std::vector<PageListener>>> pages_;  // web view -> event -> listeners
  std::map<ListenerId, NativeRecord> natives_;
};

// Publishing, from any thread. Page deliveries are evaluated on the main thread in the order
// they were scheduled; native listeners run on the publishing thread. A publication ends with an
// error when a web view with listeners of the event can no longer evaluate scripts.
base::Result<void> emit(shell::App& app, const std::string& event, const shell::Json& payload = nullptr);
base::Result<void> emit_to(shell::App& app, const EventTarget& target, const std::string& event,
                           const shell::Json& payload = nullptr);
// Publishes to the listeners the filter accepts.
base::Result<void> emit_filtered(shell::App& app, const std::string& event, const shell::Json& payload,
                                 const std::function<bool(const EventTarget&)>& accepts);
// Publishes to every listener in one web view, and to the native listeners of that web view.
base::Result<void> emit_in_webview(shell::App& app, const std::string& webview_label, const std::string& event,
                                   const shell::Json& payload);

// Native subscription: receives every matching publication (target Any when none is given).
ListenerId listen(shell::App& app, const std::string& event, NativeListener handler,
                  std::optional<EventTarget> target = std::nullopt);
void unlisten(shell::App& app, ListenerId id);

// The script that creates the page-side registry entry of a listener.
[[nodiscard]] std::string listener_registration_script(const std::string& event, ListenerId id,
                                                       const EventTarget& target, std::uint32_t handler);
// The script that hands an event to the page's dispatch function.
[[nodiscard]] std::string delivery_script(const std::string& event, const std::string& payload_json,
                                          const std::vector<ListenerId>& ids);

}  // namespace bridge
