#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shell/app.h"
#include "shell/menu_model.h"
#include "shell/tray_icon.h"

namespace shell::gtk {

class GtkWindowImpl;
class GtkTrayIcon;

struct EventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using EventPtr = std::unique_ptr<GdkEvent, EventFree>;

// A menu opened on request, not from a GTK event: a right-button press where the pointer is
// stands in for it, so the menu opens there and can take its grab. Null without a pointer.
[[nodiscard]] EventPtr pointer_trigger_event();

// Menus built at run time shown with GTK: context menus, window menu bars, the application
// menu's accelerators and the menus of page-made tray icons. Main thread only.
class GtkMenus {
 public:
  explicit GtkMenus(App& app) : app_(app) {}
  ~GtkMenus();

  std::unique_ptr<TrayIconImpl> create_tray_icon(TrayIconOptions options);
  void popup(GtkWindowImpl& window, std::shared_ptr<MenuNode> menu, std::optional<LogicalPosition> at);
  void set_window_menu(GtkWindowImpl& window, std::shared_ptr<MenuNode> menu);
  void set_app_menu(std::shared_ptr<MenuNode> menu);
  // Rebuilds what is shown from the current menus, once the current signal has returned.
  void changed();

  // Carries out a chosen item: its standard action, or its handler (a check item flips first).
  void choose(const std::shared_ptr<MenuNode>& item, const std::string& window_label);

  void forget(GtkTrayIcon* icon) { tray_icons_.erase(icon); }

 private:
  struct WindowMenu {
    std::shared_ptr<MenuNode> menu;
    GtkWidget* bar = nullptr;  // weak: cleared when GTK destroys it
  };
  void rebuild();
  void rebuild_window(const std::string& label);
  GtkWindowImpl* window_impl(const std::string& label) const;

  App& app_;
  std::shared_ptr<MenuNode> app_menu_;
  std::map<std::string, WindowMenu> window_menus_;
  std::map<std::string, GtkAccelGroup*> accelerators_;  // per window, owned
  std::set<GtkTrayIcon*> tray_icons_;
  bool rebuild_posted_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  GtkWidget* popup_ = nullptr;  // owned; the last context menu
};

}  // namespace shell::gtk
