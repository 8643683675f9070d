#pragma once

#include <string>

#include "shell/app.h"
#include "shell/records.h"

namespace bridge {

// The "ipc" scheme handler of a web view.
void handle_scheme_request(shell::App& app, shell::SchemeRequest request, shell::SchemeResponder respond);

// The "ipc" message-port handler; runs on the main thread.
void handle_port_message(shell::App& app, const std::string& webview_label, const std::string& message);

}  // namespace bridge
