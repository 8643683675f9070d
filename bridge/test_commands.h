#pragma once

#include <functional>
#include <string>

#include "shell/app.h"

namespace bridge {

// Program commands that only a test executable adds, from a static initialiser in an object
// linked into it; product builds have none. They are gated like the program's own commands.
using TestCommand = std::function<void(shell::App&, shell::Invocation&)>;
void register_test_command(std::string name, TestCommand command);
// Runs the test command of that name; false when there is none.
bool dispatch_test_command(shell::App& app, shell::Invocation& call);

}  // namespace bridge
