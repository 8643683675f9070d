#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "shell/menu_model.h"
#include "shell/notification.h"
#include "shell/records.h"
#include "shell/tray_icon.h"

namespace shell {

class App;

// A web view as the backend provides it. Called on the main thread only.
class WebViewImpl {
 public:
  virtual ~WebViewImpl() = default;
  virtual const std::string& label() const = 0;
  // Schedules the script in the page; fails once the web view is gone.
  [[nodiscard]] virtual base::Result<void> evaluate_script(const std::string& script) = 0;
  virtual std::string url() const = 0;
  virtual void load_url(const std::string& url) = 0;
  virtual void reload() = 0;
  // Where the web view sits inside its window, and its size, in physical pixels.
  virtual PhysicalPosition position() const = 0;
  virtual PhysicalSize size() const = 0;
  // Opens or closes the developer tools where the build has them.
  virtual void toggle_devtools() = 0;
};

// A window as the backend provides it. Called on the main thread only.
class WindowImpl {
 public:
  virtual ~WindowImpl() = default;
  virtual const std::string& label() const = 0;
  virtual WebViewImpl& webview() = 0;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;  // does nothing for a hidden or minimised window
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void request_close() = 0;  // a close request: window event first, destroyed unless prevented
  virtual void destroy() = 0;
  // Starts a window-manager move from the pointer's position with the button held down.
  [[nodiscard]] virtual base::Result<void> start_dragging() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_inner_size(PhysicalSize size) = 0;
  virtual void set_position(PhysicalPosition position) = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalPosition inner_position() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  virtual double scale_factor() const = 0;
  virtual std::string title() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_always_on_top() const = 0;
  // "light" or "dark".
  virtual std::string theme() const = 0;
  virtual void set_decorations(bool on) = 0;
  // The monitor that holds most of the window, if any.
  virtual std::optional<Monitor> current_monitor() const = 0;
};

// The platform behind the shell: a real one (GTK + WebKitGTK) or an in-memory one for tests.
class Backend {
 public:
  virtual ~Backend() = default;
  // Prepares the platform; called once while the application is built.
  [[nodiscard]] virtual base::Result<void> initialise(App& app) = 0;
  // Installs the application menu bar.
  virtual void set_app_menu(const Menu& menu) = 0;
  // Runs the event loop until quit(); returns the exit code passed to quit.
  virtual int run_loop() = 0;
  virtual void quit_loop(int code) = 0;
  [[nodiscard]] virtual base::Result<std::unique_ptr<WindowImpl>> create_window(const WindowOptions& options,
                                                                              WebViewSetup setup) = 0;
  [[nodiscard]] virtual base::Result<void> create_tray(TrayOptions options) = 0;
  // Brings the application ahead of others (best effort).
  virtual void activate_app() = 0;
  // Hands a notification to the desktop's notification server. Any thread; may block that thread
  // until the server has taken it. A failure is written to standard error and dropped.
  virtual void deliver_notification(const NotificationRequest& request) = 0;

  // Menus and tray icons built at run time. Main thread only.
  // A further tray icon beside the program's own.
  [[nodiscard]] virtual base::Result<std::unique_ptr<TrayIconImpl>> create_tray_icon(TrayIconOptions options) = 0;
  // Shows the menu as a context menu of the window, at a position in it (logical pixels) or at the
  // pointer.
  virtual void popup_menu(WindowImpl& window, std::shared_ptr<MenuNode> menu,
                          std::optional<LogicalPosition> at) = 0;
  // Shows the menu as the window's menu bar; null removes it.
  virtual void set_window_menu(WindowImpl& window, std::shared_ptr<MenuNode> menu) = 0;
  // Replaces the application menu: its accelerators act in every window.
  virtual void set_app_menu_tree(std::shared_ptr<MenuNode> menu) = 0;
  // A menu shown somewhere changed: shown menu bars, tray menus and accelerators follow.
  virtual void menus_changed() = 0;

  // The desktop's monitors and pointer, in physical pixels. Main thread only.
  [[nodiscard]] virtual std::vector<Monitor> available_monitors() const = 0;
  [[nodiscard]] virtual std::optional<Monitor> primary_monitor() const = 0;
  [[nodiscard]] virtual PhysicalPosition cursor_position() const = 0;
  [[nodiscard]] std::optional<Monitor> monitor_from_point(PhysicalPosition point) const;
};

}  // namespace shell
