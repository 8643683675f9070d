#pragma once

#include <functional>
#include <string>

#include "bridge/call_request.h"
#include "shell/app.h"

namespace bridge {

using Responder = std::function<void(shell::CallAnswer)>;

// The handling both transports share: classify the origin, check the invoke key, apply the
// access gate, dispatch to the program's command table or a facility. `respond` is called at
// most once, from any thread; a call with a wrong invoke key is never answered.
void handle_call(shell::App& app, const std::string& webview_label, CallRequest request, Responder respond);

}  // namespace bridge
