#pragma once

#include <memory>

#include "app/start_options.h"
#include "config/embedded_context.h"
#include "shell/app.h"
#include "shell/backend.h"

namespace app {

// Registers everything on the application builder, in start-up order. The configuration is
// handed over later, once it has been produced (see run).
[[nodiscard]] shell::Builder assemble(std::unique_ptr<shell::Backend> backend);

// The setup hook: runs once when the event loop is ready.
[[nodiscard]] base::Result<void> setup(shell::App& app);

// Produces the configuration on its own thread with an 8 MiB stack. Fatal failures end the
// process with status 101.
[[nodiscard]] config::EmbeddedContext produce_configuration();

// Hands the configuration over, builds the application and runs it; ends the process with the
// exit request's code.
[[noreturn]] void launch(shell::Builder builder);

// Assembles, builds and runs the application as the command line asks.
[[noreturn]] void run(std::unique_ptr<shell::Backend> backend, StartOptions options = {});

}  // namespace app
