#pragma once

#include <memory>

#include "shell/facility.h"

namespace bridge {

// The built-in command groups: "event" (listen, unlisten, emit, emit_to), "resources" (close)
// and the channel group (fetch).
[[nodiscard]] std::unique_ptr<shell::Facility> make_event_facility();
[[nodiscard]] std::unique_ptr<shell::Facility> make_resources_facility();
[[nodiscard]] std::unique_ptr<shell::Facility> make_channel_facility();
// "path": the user's standard folders and path texts.
[[nodiscard]] std::unique_ptr<shell::Facility> make_path_facility();
// "image": RGBA images held in the calling web view's resource table.
[[nodiscard]] std::unique_ptr<shell::Facility> make_image_facility();
// "menu": menus and menu items shown as context menus, window menu bars and tray menus.
[[nodiscard]] std::unique_ptr<shell::Facility> make_menu_facility();
// "tray": further tray icons beside the program's own.
[[nodiscard]] std::unique_ptr<shell::Facility> make_tray_facility();

}  // namespace bridge
