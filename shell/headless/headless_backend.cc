/*
 * The in-memory backend used by tests: windows, web views and tray icons keep their state in plain
 * fields, and each backend action appends to a HeadlessRecord shared with the test. Windows hold
 * the same record, so their theme, monitors and a refusing window manager follow whatever the test
 * sets there. `initialise` must come first, since it sets the `App` that windows emit events to
 * and the GLib loop that `run_loop` and `quit_loop` drive. `wait_for` and `drain` pump the default
 * main context so that posted tasks run without a running loop.
 */
#include "shell/headless/headless_backend.h"

#include <glib.h>

#include <cmath>

#include "shell/monitors.h"

namespace shell::headless {

// Scans the registered schemes in order; the first whose name matches gets the request, stamped
// with this view's label so the handler can tell which view asked.
bool HeadlessWebView::send_scheme_request(const std::string& scheme, SchemeRequest request,
                                          SchemeResponder responder) {
  for (auto& [name, handler] : setup_.schemes) {
    if (name == scheme) {
      request.webview_label = label_;
      handler(std::move(request), std::move(responder));
      return true;
    }
  }
  return false;
}

// Same lookup as send_scheme_request but over message ports; the handler receives the view label
// and the message unchanged, and false means no port of that name.
bool HeadlessWebView::post_message(const std::string& port, const std::string& message) {
  for (auto& [name, handler] : setup_.message_ports) {
    if (name == port) {
      handler(label_, message);
      return true;
    }
  }
  return false;
}

// The size is rounded to the nearest pixel, e.g. 800.6 x 600.4 becomes 801 x 600; a missing
// position becomes the origin; the window starts focused only when it is both visible and asked to
// be focused.
HeadlessWindow::HeadlessWindow(App& app, std::shared_ptr<HeadlessRecord> record, const WindowOptions& options,
                               WebViewSetup setup)
    : app_(app),
      record_(std::move(record)),
      label_(options.label),
      webview_(options.label, options.url, std::move(setup)),
      title_(options.title),
      size_{static_cast<std::uint32_t>(std::lround(options.inner_size.width)),
            static_cast<std::uint32_t>(std::lround(options.inner_size.height))},
      position_(options.position.value_or(PhysicalPosition{})),
      visible_(options.visible),
      focused_(options.visible && options.focused),
      decorated_(options.decorations),
      resizable_(options.resizable) {
  // Keeps the web view's size() equal to the window's from the start, as set_inner_size does
  // later.
  webview_.set_size(size_);
}

std::string HeadlessWindow::theme() const { return record_->theme; }

void HeadlessWindow::minimize() {
  // With a refusing window manager nothing changes, not even focus.
  if (record_->window_manager_refuses) return;
  minimized_ = true;
  // Losing focus here matters because focus() refuses while minimised.
  focused_ = false;
}

void HeadlessWindow::unminimize() {
  if (!record_->window_manager_refuses) minimized_ = false;
}

void HeadlessWindow::maximize() {
  if (!record_->window_manager_refuses) maximized_ = true;
}

void HeadlessWindow::unmaximize() {
  if (!record_->window_manager_refuses) maximized_ = false;
}

void HeadlessWindow::show() {
  // Counts every call, even on a window already visible; showing does not focus.
  ++show_count;
  visible_ = true;
}

void HeadlessWindow::focus() {
  // Ignored while hidden or minimised, and focus_count counts only the requests that took effect.
  if (!visible_ || minimized_) return;
  ++focus_count;
  focused_ = true;
}

std::optional<Monitor> HeadlessWindow::current_monitor() const {
  // Picks from the record's monitors the one that overlaps the window's rectangle at its current
  // position and size the most.
  return monitor_overlapping_most(record_->monitors, {position_, size_});
}

double HeadlessWindow::scale_factor() const {
  auto monitor = current_monitor();
  // Falls back to 1.0 when no monitor is found.
  return monitor ? monitor->scale_factor : 1.0;
}

void HeadlessWindow::request_close() {
  // Only announces the request; the window's own state is left untouched, and only destroy()
  // changes it.
  WindowEvent event;
  event.kind = WindowEvent::Kind::close_requested;
  event.label = label_;
  app_.emit_window_event(event);
}

void HeadlessWindow::destroy() {
  // A second call returns here, so the destroyed event is emitted once.
  if (destroyed) return;
  destroyed = true;
  visible_ = false;
  // Makes later evaluate_script calls on the web view fail.
  webview_.closed = true;
  WindowEvent event;
  event.kind = WindowEvent::Kind::destroyed;
  event.label = label_;
  app_.emit_window_event(event);
}

void HeadlessRecord::add_notification(NotificationRequest request) {
  // Pairs with the lock in notifications() so additions and reads never overlap.
  std::lock_guard lock(notifications_mutex_);
  notifications_.push_back(std::move(request));
}

std::vector<NotificationRequest> HeadlessRecord::notifications() const {
  std::lock_guard lock(notifications_mutex_);
  // Returns a copy taken under the lock, so the caller reads it without holding the mutex.
  return notifications_;
}

struct HeadlessBackend::Loop {
  // A loop on the default context (nullptr), not yet running; the destructor drops the reference.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  int code = 0;
  ~Loop() { g_main_loop_unref(loop); }
};

base::Result<void> HeadlessBackend::initialise(App& app) {
  // Sets what create_window and the loop functions rely on; calling it again replaces the loop.
  app_ = &app;
  loop_ = std::make_shared<Loop>();
  record_->calls.push_back("initialise");
  return {};
}

void HeadlessBackend::set_app_menu(const Menu& menu) {
  record_->menu = menu;
  record_->calls.push_back("set_app_menu");
}

int HeadlessBackend::run_loop() {
  // Blocks until quit_loop stops the loop, then returns the code it stored, 0 when none was set.
  g_main_loop_run(loop_->loop);
  return loop_->code;
}

void HeadlessBackend::quit_loop(int code) {
  // Stored before quitting so run_loop reads it once g_main_loop_run returns.
  loop_->code = code;
  g_main_loop_quit(loop_->loop);
}

base::Result<std::unique_ptr<WindowImpl>> HeadlessBackend::create_window(const WindowOptions& options,
                                                                        WebViewSetup setup) {
  record_->calls.push_back("create_window " + options.label);
  auto window = std::make_unique<HeadlessWindow>(*app_, record_, options, std::move(setup));
  // The record keeps a non-owning pointer, valid only while the returned window lives.
  record_->windows.push_back(window.get());
  return window;
}

base::Result<void> HeadlessBackend::create_tray(TrayOptions options) {
  record_->calls.push_back("create_tray");
  record_->trays.push_back(std::move(options));
  return {};
}

std::optional<Monitor> HeadlessBackend::primary_monitor() const {
  // Empty when there is no primary index or it is past the end, e.g. primary 2 with two monitors.
  if (!record_->primary || *record_->primary >= record_->monitors.size()) return std::nullopt;
  return record_->monitors[*record_->primary];
}

namespace {

// Each setter writes straight into the HeadlessTrayIcon that the record also holds, so tests see
// every change and the icon's last state outlives this object.
class HeadlessTrayIconImpl final : public TrayIconImpl {
 public:
  explicit HeadlessTrayIconImpl(std::shared_ptr<HeadlessTrayIcon> icon) : icon_(std::move(icon)) {}
  // Leaves the record's entry in place but marks it removed.
  ~HeadlessTrayIconImpl() override { icon_->removed = true; }
  void set_icon(std::optional<Icon> icon) override { icon_->options.icon = std::move(icon); }
  void set_menu(std::shared_ptr<MenuNode> menu) override { icon_->options.menu = std::move(menu); }
  void set_tooltip(std::string tooltip) override { icon_->options.tooltip = std::move(tooltip); }
  void set_title(std::string title) override { icon_->options.title = std::move(title); }
  void set_visible(bool visible) override { icon_->visible = visible; }
  void set_menu_on_left_click(bool on) override { icon_->options.menu_on_left_click = on; }
  void refresh_menu() override { ++icon_->menu_refreshes; }

 private:
  std::shared_ptr<HeadlessTrayIcon> icon_;
};

}  // namespace

base::Result<std::unique_ptr<TrayIconImpl>> HeadlessBackend::create_tray_icon(TrayIconOptions options) {
  record_->calls.push_back("create_tray_icon");
  auto icon = std::make_shared<HeadlessTrayIcon>();
  icon->options = std::move(options);
  record_->tray_icons.push_back(icon);
  // The icon is shared between the record and the returned impl.
  return std::make_unique<HeadlessTrayIconImpl>(std::move(icon));
}

void HeadlessBackend::menus_changed() {
  // Besides the global count, every icon that is still present gets a refresh, as refresh_menu
  // would give it.
  ++record_->menu_changes;
  for (const auto& icon : record_->tray_icons) {
    if (!icon->removed) ++icon->menu_refreshes;
  }
}

bool HeadlessBackend::wait_for(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is checked before the deadline, so a condition already true returns true even
  // with a zero deadline.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Runs at most one pending source per pass without blocking; when nothing was ready it sleeps
    // 1 ms instead of spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

void HeadlessBackend::drain() {
  // Stops once an iteration dispatches nothing, so timeouts that are not yet due stay pending.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace shell::headless
