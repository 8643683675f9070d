#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/json.h"

namespace shell {

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows of 8-bit RGBA
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

// A connected monitor, in physical pixels of the desktop. The work area is the part that windows
// may use (without panels and docks).
struct Monitor {
  std::optional<std::string> name;  // the monitor's model, when it reports one
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalRect work_area;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

// What the application knows about itself; the program fills it from its configuration.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  Icon default_window_icon;
  Json facility_settings = Json::object();
};

// Run events of the event loop.
struct RunEvent {
  enum class Kind { ready, exit_requested, exit, reopen, opened };
  Kind kind = Kind::ready;
  int exit_code = 0;
  std::vector<std::string> urls;  // opened
};

struct WindowEvent {
  enum class Kind {
    close_requested,
    destroyed,
    resized,
    moved,
    focused,
    unfocused,
    scale_changed,
    theme_changed,
    // Files dragged over a web view; the label is the web view's.
    drag_enter,
    drag_over,
    drag_drop,
    drag_leave,
  };
  Kind kind = Kind::close_requested;
  std::string label;
  PhysicalSize size;                // resized, scale_changed (the new inner size)
  PhysicalPosition position;        // moved; drag_enter, drag_over, drag_drop (the pointer, in the web view)
  double scale_factor = 1.0;        // scale_changed
  std::string theme;                // theme_changed: "light" or "dark"
  std::vector<std::string> paths;   // drag_enter, drag_drop
  // Set by a handler of close_requested to keep the window.
  std::shared_ptr<bool> close_prevented = std::make_shared<bool>(false);
  void prevent_close() const { *close_prevented = true; }
};

// A page script installed at document start.
struct UserScript {
  std::string source;
  bool main_frame_only = true;
};

// Request bodies on a custom scheme are read up to this size; a larger one is not handed over.
inline constexpr std::size_t max_scheme_request_body = std::size_t{512} << 20;

// A request on a custom URL scheme, as the web view hands it over.
struct SchemeRequest {
  std::string webview_label;
  std::string method;
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  // Set when the body could not be read whole (too large, or a read error); `body` is then empty.
  std::string body_error;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// May be called once, from any thread. A request whose responder is dropped unanswered is
// released; the page sees no answer.
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;
// Text messages a page posts to a named message port; called on the main thread.
using MessageHandler = std::function<void(const std::string& webview_label, const std::string& message)>;

// Everything installed into a web view before its first page loads.
struct WebViewSetup {
  std::string label;
  std::vector<UserScript> scripts;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  std::vector<std::pair<std::string, MessageHandler>> message_ports;
};

struct WindowOptions {
  std::string label;
  std::string url;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<PhysicalPosition> position;  // none: centred
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focused = true;
  bool devtools = false;  // the web view's developer tools may be opened
  std::vector<UserScript> scripts;  // the window's own scripts, after everything else
};

struct TrayEvent {
  enum class Kind { click, double_click, enter, move, leave };
  enum class Button { left, right, middle };
  enum class State { up, down };
  Kind kind = Kind::click;
  Button button = Button::left;
  State state = State::up;
};

struct MenuEntry {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TrayOptions {
  Icon icon;
  std::string tooltip;
  std::vector<MenuEntry> menu;
  bool menu_on_left_click = true;
  std::function<void(const std::string& id)> on_menu;
  std::function<void(const TrayEvent&)> on_event;
};

}  // namespace shell
