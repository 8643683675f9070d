#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace update {

// Runs a program (looked up in PATH when the name has no "/") with the given arguments, no
// shell involved, and waits for it. Returns its exit status; a signal death counts as 128+n.
[[nodiscard]] base::Result<int> run_command(const std::vector<std::string>& argv);

}  // namespace update
