/*
 * Declares the headless backend: fake web views and windows implement WebViewImpl and WindowImpl
 * with plain fields, HeadlessRecord gathers what the backend did plus the desktop it pretends to
 * have, and HeadlessBackend writes into one record shared with the test. A test makes the record,
 * hands it to the backend, drives the app and then reads the record and the public counters.
 * Windows hold the same record through shared_ptr, which is how the monitors, theme and
 * window_manager_refuses set by the test reach them.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/backend.h"

namespace shell::headless {

// An in-memory web view: remembers what was evaluated in it and lets tests play the page's part.
class HeadlessWebView final : public WebViewImpl {
 public:
  HeadlessWebView(std::string label, std::string url, WebViewSetup setup)
      : label_(std::move(label)), url_(std::move(url)), setup_(std::move(setup)) {}
  const std::string& label() const override { return label_; }
  // Nothing is run: the script is only appended, and once the view is closed every call fails.
  base::Result<void> evaluate_script(const std::string& script) override {
    if (closed) return base::fail("the web view is closed");
    evaluated.push_back(script);
    return {};
  }
  std::string url() const override { return url_; }
  // Replaces the URL and counts a load; reload counts a load without changing the URL.
  void load_url(const std::string& url) override {
    url_ = url;
    ++loads;
  }
  void reload() override { ++loads; }
  // Always the origin; only the size tracks the window.
  PhysicalPosition position() const override { return {}; }
  PhysicalSize size() const override { return size_; }
  void toggle_devtools() override { devtools_open = !devtools_open; }
  // Not part of WebViewImpl; the owning window calls it to keep the sizes equal.
  void set_size(PhysicalSize size) { size_ = size; }

  // Lets tests reach the handlers the page registered.
  const WebViewSetup& setup() const { return setup_; }
  // Plays a request on a registered scheme; false when the scheme is not registered.
  bool send_scheme_request(const std::string& scheme, SchemeRequest request, SchemeResponder responder);
  bool post_message(const std::string& port, const std::string& message);

  // Every script passed to evaluate_script while open, in call order.
  std::vector<std::string> evaluated;
  // Starts at 1, counting the URL given at construction.
  int loads = 1;
  // Set by HeadlessWindow::destroy.
  bool closed = false;
  bool devtools_open = false;

 private:
  std::string label_;
  std::string url_;
  WebViewSetup setup_;
  PhysicalSize size_;
};

// Declared ahead because HeadlessWindow holds a shared_ptr to it before its definition.
struct HeadlessRecord;

// A window with no real surface: setters store values directly, minimise and maximise depend on
// the record's window manager flag, and events go to the App it was made with.
class HeadlessWindow final : public WindowImpl {
 public:
  HeadlessWindow(App& app, std::shared_ptr<HeadlessRecord> record, const WindowOptions& options, WebViewSetup setup);
  const std::string& label() const override { return label_; }
  WebViewImpl& webview() override { return webview_; }
  HeadlessWebView& headless_webview() { return webview_; }

  void show() override;
  // Hiding also drops focus.
  void hide() override {
    visible_ = false;
    focused_ = false;
  }
  void focus() override;
  void minimize() override;
  void unminimize() override;
  void maximize() override;
  void unmaximize() override;
  void set_fullscreen(bool on) override { fullscreen_ = on; }
  void request_close() override;
  void destroy() override;
  // Always succeeds and only counts the request.
  base::Result<void> start_dragging() override {
    ++drag_count;
    return {};
  }
  void set_title(const std::string& title) override { title_ = title; }
  // Resizes the web view too so both report the same size.
  void set_inner_size(PhysicalSize size) override {
    size_ = size;
    webview_.set_size(size);
  }
  void set_position(PhysicalPosition position) override { position_ = position; }

  bool is_visible() const override { return visible_; }
  bool is_minimized() const override { return minimized_; }
  bool is_maximized() const override { return maximized_; }
  bool is_fullscreen() const override { return fullscreen_; }
  bool is_focused() const override { return focused_; }
  PhysicalSize inner_size() const override { return size_; }
  PhysicalPosition inner_position() const override { return position_; }
  // No frame is modelled, so outer geometry equals inner geometry.
  PhysicalSize outer_size() const override { return size_; }
  PhysicalPosition outer_position() const override { return position_; }
  double scale_factor() const override;
  std::string title() const override { return title_; }
  bool is_decorated() const override { return decorated_; }
  void set_decorations(bool on) override { decorated_ = on; }
  std::optional<Monitor> current_monitor() const override;
  bool is_resizable() const override { return resizable_; }
  // Follows resizable; minimising, closing and enabling are always reported as allowed.
  bool is_maximizable() const override { return resizable_; }
  bool is_minimizable() const override { return true; }
  bool is_closable() const override { return true; }
  bool is_enabled() const override { return true; }
  bool is_always_on_top() const override { return false; }
  std::string theme() const override;

  // Public counters for tests, raised by show, focus and start_dragging.
  int show_count = 0;
  int focus_count = 0;
  int drag_count = 0;
  // Set once by destroy().
  bool destroyed = false;

 private:
  App& app_;
  std::shared_ptr<HeadlessRecord> record_;
  std::string label_;
  HeadlessWebView webview_;
  std::string title_;
  PhysicalSize size_;
  PhysicalPosition position_;
  bool visible_;
  bool focused_;
  bool minimized_ = false;
  bool maximized_ = false;
  bool fullscreen_ = false;
  bool decorated_;
  bool resizable_;
};

// A tray icon the page made, as the desktop would show it.
struct HeadlessTrayIcon {
  TrayIconOptions options;
  // Separate from the options; set_visible changes only this.
  bool visible = true;
  // Set when the TrayIconImpl that owned it is destroyed; menus_changed skips such icons.
  bool removed = false;
  // Raised both by refresh_menu and by menus_changed.
  int menu_refreshes = 0;
};

// A context menu that was popped up.
struct HeadlessPopup {
  std::string window;
  std::shared_ptr<MenuNode> menu;
  std::optional<LogicalPosition> at;
};

// Everything the headless backend did, for tests to inspect.
struct HeadlessRecord {
  std::vector<std::shared_ptr<HeadlessTrayIcon>> tray_icons;
  std::vector<HeadlessPopup> popups;
  // A later menu for the same label replaces the earlier one.
  std::map<std::string, std::shared_ptr<MenuNode>> window_menus;  // by window label
  std::shared_ptr<MenuNode> app_menu_tree;
  int menu_changes = 0;
  std::vector<std::string> calls;  // "initialise", "set_app_menu", "create_window main", "create_tray", ...
  Menu menu;
  std::vector<TrayOptions> trays;
  // Non-owning; each entry is valid only while its window lives.
  std::vector<HeadlessWindow*> windows;
  // Counts activate_app calls.
  int activations = 0;
  // The desktop the backend pretends to have; tests may change it.
  std::vector<Monitor> monitors{Monitor{"Headless", {1920, 1080}, {0, 0}, {{0, 0}, {1920, 1040}}, 1.0}};
  // When empty or past the end, primary_monitor returns nothing.
  std::optional<std::size_t> primary = 0;  // index into monitors
  PhysicalPosition cursor;
  std::string theme = "light";
  // A window manager that ignores minimise and maximise requests.
  bool window_manager_refuses = false;

  // Notifications arrive from worker threads.
  void add_notification(NotificationRequest request);
  [[nodiscard]] std::vector<NotificationRequest> notifications() const;

 private:
  // Mutable so the const notifications() can lock it.
  mutable std::mutex notifications_mutex_;
  std::vector<NotificationRequest> notifications_;
};

class HeadlessBackend final : public Backend {
 public:
  // The backend writes into the test's record; nothing is copied.
  explicit HeadlessBackend(std::shared_ptr<HeadlessRecord> record) : record_(std::move(record)) {}
  base::Result<void> initialise(App& app) override;
  void set_app_menu(const Menu& menu) override;
  int run_loop() override;
  void quit_loop(int code) override;
  base::Result<std::unique_ptr<WindowImpl>> create_window(const WindowOptions& options, WebViewSetup setup) override;
  base::Result<void> create_tray(TrayOptions options) override;
  void activate_app() override { ++record_->activations; }
  base::Result<std::unique_ptr<TrayIconImpl>> create_tray_icon(TrayIconOptions options) override;
  void popup_menu(WindowImpl& window, std::shared_ptr<MenuNode> menu, std::optional<LogicalPosition> at) override {
    // Records the window by label together with the menu and position as given.
    record_->popups.push_back({window.label(), std::move(menu), at});
  }
  void set_window_menu(WindowImpl& window, std::shared_ptr<MenuNode> menu) override {
    record_->window_menus[window.label()] = std::move(menu);
  }
  void set_app_menu_tree(std::shared_ptr<MenuNode> menu) override { record_->app_menu_tree = std::move(menu); }
  void menus_changed() override;
  void deliver_notification(const NotificationRequest& request) override { record_->add_notification(request); }
  std::vector<Monitor> available_monitors() const override { return record_->monitors; }
  std::optional<Monitor> primary_monitor() const override;
  PhysicalPosition cursor_position() const override { return record_->cursor; }

  // Runs pending main-loop work until it is idle.
  static void drain();
  // Runs main-loop work until the condition holds or the deadline passes.
  static bool wait_for(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(5));

 private:
  // Null until initialise.
  App* app_ = nullptr;
  std::shared_ptr<HeadlessRecord> record_;
  struct Loop;
  // Null until initialise, so run_loop and quit_loop need initialise first.
  std::shared_ptr<Loop> loop_;
};

}  // namespace shell::headless
