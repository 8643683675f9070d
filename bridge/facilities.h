#pragma once

#include <memory>

#include "shell/facility.h"

namespace bridge {
class WindowOperations;
}

namespace bridge {

// The built-in command groups: "event" (listen, unlisten, emit, emit_to), "resources" (close)
// and the channel group (fetch).
[[nodiscard]] std::unique_ptr<shell::Facility> make_event_facility();
[[nodiscard]] std::unique_ptr<shell::Facility> make_resources_facility();
[[nodiscard]] std::unique_ptr<shell::Facility> make_channel_facility();
// "window" and "webview": the page drives its window; both share one ordered operation queue.
[[nodiscard]] std::unique_ptr<shell::Facility> make_window_facility(std::shared_ptr<WindowOperations> operations);
[[nodiscard]] std::unique_ptr<shell::Facility> make_webview_facility(std::shared_ptr<WindowOperations> operations);
// "app": the application's identity and packaging kind.
[[nodiscard]] std::unique_ptr<shell::Facility> make_app_facility();
// "path": the user's standard folders and path texts.
[[nodiscard]] std::unique_ptr<shell::Facility> make_path_facility();
// "image": RGBA images held in the calling web view's resource table.
[[nodiscard]] std::unique_ptr<shell::Facility> make_image_facility();
// "menu": menus and menu items shown as context menus, window menu bars and tray menus.
[[nodiscard]] std::unique_ptr<shell::Facility> make_menu_facility();
// "tray": further tray icons beside the program's own.
[[nodiscard]] std::unique_ptr<shell::Facility> make_tray_facility();

}  // namespace bridge
