/*
 * Wires the page bridge into the application builder. It registers the shared BridgeState, every
 * built-in command facility, and a step run while each web view is prepared that adds the ipc
 * scheme, the message port, the local-content scheme and the page scripts. Other bridge code
 * reaches the state through bridge_state, which stops the program if install never ran.
 */
#include "bridge/install.h"

#include "bridge/answer.h"
#include "bridge/bridge_state.h"
#include "bridge/facilities.h"
#include "bridge/invoke_key.h"
#include "bridge/names.h"
#include "bridge/page_scripts.h"
#include "bridge/transports.h"
#include "bridge/window_operations.h"

#include <cstdio>
#include <cstdlib>

namespace bridge {

BridgeState& bridge_state(const shell::App& app) {
  auto state = app.state<BridgeState>();
  // No bridge command can work without the managed state, so the process aborts instead of
  // returning a reference to nothing.
  if (!state) {
    std::fputs("the page bridge is not installed\n", stderr);
    std::abort();
  }
  return *state;
}

void install(shell::Builder& builder) {
  (void)invoke_key();  // made before the first web view is prepared
  builder.manage(std::make_shared<BridgeState>());
  builder.facility(make_event_facility());
  builder.facility(make_resources_facility());
  builder.facility(make_channel_facility());
  // The window and webview facilities share one queue object, so operations from both keep a
  // single order.
  auto window_operations = std::make_shared<WindowOperations>();
  builder.facility(make_window_facility(window_operations));
  builder.facility(make_webview_facility(window_operations));
  builder.facility(make_app_facility());
  builder.facility(make_path_facility());
  builder.facility(make_image_facility());
  builder.facility(make_menu_facility());
  builder.facility(make_tray_facility());
  // Runs once for each web view being prepared, and setup.label names that web view.
  builder.prepare_webviews([](shell::App& app, shell::WebViewSetup& setup) {
    // The handlers are stored and called later, so they capture a pointer to the application
    // instead of the reference parameter.
    shell::App* application = &app;
    setup.schemes.emplace_back(std::string(ipc_scheme),
                               [application](shell::SchemeRequest request, shell::SchemeResponder respond) {
                                 handle_scheme_request(*application, std::move(request), std::move(respond));
                               });
    // The local-content scheme: this program embeds no page files, so it serves nothing.
    setup.schemes.emplace_back(std::string(local_content_scheme),
                               [](shell::SchemeRequest, shell::SchemeResponder respond) {
                                 respond(text_response(404, "not found"));
                               });
    setup.message_ports.emplace_back(std::string(ipc_port),
                                     [application](const std::string& label, const std::string& message) {
                                       handle_port_message(*application, label, message);
                                     });
    // page_scripts is computed from this web view's label, so each web view gets its own set of
    // scripts.
    for (auto& script : page_scripts(app, setup.label)) setup.scripts.push_back({std::move(script), true});
  });
}

}  // namespace bridge
