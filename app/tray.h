#pragma once

#include "config/embedded_context.h"
#include "shell/app.h"

namespace app {

// Shows the `main` window and gives it focus. A minimised window is ordered forward but neither
// focused nor restored. Any thread; failures are ignored.
void show_main_window(shell::App& app);

// The tray menu: "Open QORVAL" and "Quit QORVAL".
[[nodiscard]] std::vector<shell::MenuEntry> tray_menu();
void on_tray_menu(shell::App& app, const std::string& id);
void on_tray_event(shell::App& app, const shell::TrayEvent& event);
[[nodiscard]] shell::TrayOptions tray_options(shell::App& app, const config::EmbeddedContext& context,
                                              std::vector<shell::MenuEntry> menu);

// Turns every close request into a hide.
void hide_on_close(shell::App& app, const shell::WindowEvent& event);

}  // namespace app
