#pragma once

// Tray icon as a StatusNotifierItem with a com.canonical.dbusmenu menu, over GDBus.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell::gtk {

// One menu entry; the label is shown as written (no mnemonic). Entries are numbered for the bus
// depth first, from 1.
struct SniMenuEntry {
  enum class Kind { standard, separator, check };
  std::string id;
  std::string label;
  bool enabled = true;
  Kind kind = Kind::standard;
  bool checked = false;
  bool submenu = false;  // shows `children`, even when there are none
  std::vector<SniMenuEntry> children;
};

// What the host asked of the item, with the pointer position it gave (or the pointer's own).
struct SniPointerEvent {
  enum class Kind { activate, secondary_activate, scroll };
  Kind kind = Kind::activate;
  int x = 0;
  int y = 0;
  int delta = 0;            // scroll
  std::string orientation;  // scroll: "vertical" or "horizontal"
};

struct SniCallbacks {
  std::function<void()> activate;                          // left click released
  std::function<void()> secondary_activate;                // middle click
  std::function<void(const std::string& id)> menu_item;    // a menu entry chosen
  std::function<void(const SniPointerEvent&)> pointer;     // every activation and scroll
};

// 8-bit RGBA rows, top to bottom.
struct SniIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Lives on the main thread; callbacks run on the main context.
class SniTray {
 public:
  // Exports the item on the session bus and registers it with the watcher when there is one.
  // Without a session bus or a watcher the tray exists but is not shown.
  [[nodiscard]] static std::unique_ptr<SniTray> create(SniIcon icon, std::string tooltip,
                                                       std::vector<SniMenuEntry> menu,
                                                       SniCallbacks callbacks);
  ~SniTray();
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  void set_menu(std::vector<SniMenuEntry> menu);
  void set_tooltip(std::string tooltip);
  void set_icon(SniIcon icon);
  // The item's Title; the tooltip stands in while it is empty.
  void set_title(std::string title);
  // A hidden item stays on the bus with the status "Passive", which hosts do not show.
  void set_visible(bool visible);
  // Activate (left click) also pops the menu up.
  void set_menu_on_left_click(bool on);

  // "org.kde.StatusNotifierItem-<pid>-<n>"
  [[nodiscard]] std::string bus_name() const;

  struct State;

 private:
  explicit SniTray(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace shell::gtk
