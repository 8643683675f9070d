#pragma once

#include "shell/app.h"

namespace bridge {

// Installs the bridge on the application: its managed state, the "event", "resources" and
// channel command groups, and the preparation of every web view (the "ipc" scheme and message
// port, the local-content scheme, the page scripts). Call before the program's facilities.
void install(shell::Builder& builder);

}  // namespace bridge
