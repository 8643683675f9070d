#pragma once

// Tray icon as a StatusNotifierItem with a com.canonical.dbusmenu menu, over GDBus.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell::gtk {

// One menu entry; the label is shown as written (no mnemonic).
struct SniMenuEntry {
  std::string id;
  std::string label;
  bool enabled = true;
};

struct SniCallbacks {
  std::function<void()> activate;                          // left click released
  std::function<void()> secondary_activate;                // middle click
  std::function<void(const std::string& id)> menu_item;    // a menu entry chosen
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

  // "org.kde.StatusNotifierItem-<pid>-<n>"
  [[nodiscard]] std::string bus_name() const;

  struct State;

 private:
  explicit SniTray(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace shell::gtk
