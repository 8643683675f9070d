#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "bridge/events.h"
#include "bridge/resources.h"
#include "bridge/script_queue.h"

namespace shell {
class App;
}

namespace bridge {

// The bridge's managed state in the application.
struct BridgeState {
  Resources resources;
  EventRegistry events;
  ScriptQueue scripts;
  // The sender script, rendered once per run.
  std::once_flag sender_rendered;
  std::string sender_script;
};

// The application's bridge state; the bridge must have been installed on its builder.
[[nodiscard]] BridgeState& bridge_state(const shell::App& app);

}  // namespace bridge
