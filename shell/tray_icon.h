#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/menu_model.h"
#include "shell/records.h"

namespace shell {

// What the user did to a tray icon the page made, with the pointer's position.
struct TrayIconEvent {
  enum class Kind { click, middle_click, scroll };
  Kind kind = Kind::click;
  PhysicalPosition position;
  int delta = 0;            // scroll
  std::string orientation;  // scroll: "vertical" or "horizontal"
};

struct TrayIconOptions {
  std::optional<Icon> icon;
  std::string tooltip;
  std::string title;
  std::shared_ptr<MenuNode> menu;
  bool menu_on_left_click = true;
  std::function<void(const TrayIconEvent&)> on_event;
};

// A further tray icon beside the program's own; it leaves the desktop when destroyed. Main
// thread only.
class TrayIconImpl {
 public:
  virtual ~TrayIconImpl() = default;
  virtual void set_icon(std::optional<Icon> icon) = 0;
  virtual void set_menu(std::shared_ptr<MenuNode> menu) = 0;
  virtual void set_tooltip(std::string tooltip) = 0;
  virtual void set_title(std::string title) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void set_menu_on_left_click(bool on) = 0;
  // Shows the menu again after it changed.
  virtual void refresh_menu() = 0;
};

}  // namespace shell
