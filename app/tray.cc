/*
 * Tray and window behaviour. The tray menu's "show" entry and a left-button release on the icon
 * both show the main window, "quit" requests exit with code 0, and a close request hides the
 * window instead of closing it.
 */
#include "app/tray.h"

#include "app/main_window.h"
#include "shell/main_thread.h"

namespace app {

void show_main_window(shell::App& app) {
  auto window = app.window(main_label);
  if (!window) return;
  window->show();
  // Posted after show, so it sees the window shown; the focus step skips a minimised window.
  shell::run_on_main([&app, window = *window] {
    window.on_main().focus();
    if (window.on_main().is_visible() && !window.on_main().is_minimized()) app.activate();
  });
}

std::vector<shell::MenuEntry> tray_menu() { return {{"show", "Open QORVAL", true}, {"quit", "Quit QORVAL", true}}; }

void on_tray_menu(shell::App& app, const std::string& id) {
  if (id == "quit") {
    app.request_exit(0);
  } else if (id == "show") {
    show_main_window(app);
  }
}

void on_tray_event(shell::App& app, const shell::TrayEvent& event) {
  // Only the release of the left button counts, so one click shows the window once rather than on
  // both press and release.
  if (event.kind == shell::TrayEvent::Kind::click && event.button == shell::TrayEvent::Button::left &&
      event.state == shell::TrayEvent::State::up) {
    show_main_window(app);
  }
}

shell::TrayOptions tray_options(shell::App& app, const config::EmbeddedContext& context,
                                std::vector<shell::MenuEntry> menu) {
  shell::TrayOptions options;
  options.icon = context.default_window_icon;
  options.tooltip = "QORVAL";
  options.menu = std::move(menu);
  options.menu_on_left_click = false;
  options.on_menu = [&app](const std::string& id) { on_tray_menu(app, id); };
  options.on_event = [&app](const shell::TrayEvent& event) { on_tray_event(app, event); };
  return options;
}

void hide_on_close(shell::App& app, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested) return;
  if (auto window = app.window(event.label)) window->hide();
  // The close is prevented even when no window with that label exists.
  event.prevent_close();
}

}  // namespace app
