#pragma once

#include "base/error.h"
#include "shell/app.h"
#include "update/platform.h"

namespace update {

// Starts the program in a session of its own, with this process's environment and no descriptor
// beyond the three standard ones, and does not wait for it.
[[nodiscard]] base::Result<void> start_detached(const RelaunchCommand& command);

// Orderly restart: the application exits with status 0 (the facilities see the exit event), then
// `command` is started. A failure to start it is written to standard error; the exit goes on.
void restart_into(shell::App& app, RelaunchCommand command);

}  // namespace update
