#pragma once

#include <functional>
#include <string>

namespace shell::gtk {

// The desktop's colour scheme: the settings portal's org.freedesktop.appearance color-scheme when
// a portal answers, otherwise GTK's prefer-dark setting or a theme name ending in "-dark".
// "light" or "dark". Main thread only.
[[nodiscard]] std::string current_theme();

// Starts following the colour scheme; `changed` runs on the main thread with the new theme
// whenever it differs from the last one reported.
void watch_theme(std::function<void(const std::string&)> changed);

}  // namespace shell::gtk
