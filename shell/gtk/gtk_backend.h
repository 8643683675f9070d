/*
 * Declares the GTK implementation of Backend. Every platform job App asks for is one override
 * here: windows with web views, tray icons, menus, notifications, monitor and cursor queries, and
 * the main loop.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/backend.h"

namespace shell::gtk {

class SniTray;

// The real platform: GTK 3 windows holding WebKitGTK web views, a StatusNotifierItem tray.
class GtkBackend final : public Backend {
 public:
  GtkBackend();
  // Declared here and defined out of line because State is incomplete in this header, and
  // std::unique_ptr needs the complete type wherever it is destroyed.
  ~GtkBackend() override;

  base::Result<void> initialise(App& app) override;
  void set_app_menu(const Menu& menu) override;
  int run_loop() override;
  void quit_loop(int code) override;
  base::Result<std::unique_ptr<WindowImpl>> create_window(const WindowOptions& options, WebViewSetup setup) override;
  base::Result<void> create_tray(TrayOptions options) override;
  // An empty body: activating the app does nothing on this backend.
  void activate_app() override {}
  base::Result<std::unique_ptr<TrayIconImpl>> create_tray_icon(TrayIconOptions options) override;
  void popup_menu(WindowImpl& window, std::shared_ptr<MenuNode> menu, std::optional<LogicalPosition> at) override;
  void set_window_menu(WindowImpl& window, std::shared_ptr<MenuNode> menu) override;
  void set_app_menu_tree(std::shared_ptr<MenuNode> menu) override;
  void menus_changed() override;
  void deliver_notification(const NotificationRequest& request) override;
  std::vector<Monitor> available_monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  PhysicalPosition cursor_position() const override;

  struct State;

 private:
  // All per-backend data lives behind this pointer, so the header only forward-declares SniTray
  // and State.
  std::unique_ptr<State> state_;
};

}  // namespace shell::gtk
