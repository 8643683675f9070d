/*
 * Builds the options of the single main window and creates it, optionally kept hidden. The start
 * address is "/" resolved against the configured frontend address, or that address as given when
 * resolving fails, and the offline overlay script is added to every page load.
 */
#include "app/main_window.h"

namespace resources {
extern const std::string_view offline_overlay_js;
}

namespace app {

shell::WindowOptions main_window_options(const config::EmbeddedContext& context) {
  shell::WindowOptions options;
  options.label = main_label;
  auto address = base::parse_url("/", &context.settings.frontend_address);
  options.url = address ? address->href() : context.settings.frontend_address.href();
  options.title = "QORVAL";
  options.inner_size = {1280, 800};
  options.min_inner_size = shell::LogicalSize{800, 600};
  options.resizable = true;
  options.decorations = false;
  options.shadow = true;
  options.visible = true;
  options.focused = true;
  options.scripts.push_back({std::string(resources::offline_overlay_js), true});
  return options;
}

base::Result<void> create_main_window(shell::App& app, const config::EmbeddedContext& context, bool hidden) {
  auto options = main_window_options(context);
  // Both flags are cleared so that creation neither shows nor focuses the window.
  if (hidden) options.visible = options.focused = false;
  auto window = app.create_window(std::move(options));
  if (!window) return std::unexpected(window.error());
  // Restoring the saved state shows a window that was visible at the last exit.
  if (hidden) window->on_main().hide();
  return {};
}

}  // namespace app
