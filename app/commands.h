#pragma once

#include "shell/app.h"

namespace app {

// The program's own page commands: quit_app, get_pending_update, install_update. Names are
// compared exactly; anything else is left to the bridge's "not found".
bool handle_program_command(shell::App& app, shell::Invocation& call);

}  // namespace app
