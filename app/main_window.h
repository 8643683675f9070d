#pragma once

#include "base/error.h"
#include "config/embedded_context.h"
#include "shell/app.h"

namespace app {

inline constexpr const char* main_label = "main";

// The settings of the one window: borderless, 1280×800, at least 800×600, centred, showing the
// chat service's start address with the offline overlay in its main frame.
[[nodiscard]] shell::WindowOptions main_window_options(const config::EmbeddedContext& context);

// With `hidden`, the window stays hidden (also when its saved state was visible) until the tray or
// a second launch shows it.
[[nodiscard]] base::Result<void> create_main_window(shell::App& app, const config::EmbeddedContext& context,
                                                    bool hidden = false);

}  // namespace app
