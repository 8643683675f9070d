#pragma once

#include <string>
#include <vector>

namespace shell {

// The process's command line as it was started, program path first.
[[nodiscard]] std::vector<std::string> command_line();

}  // namespace shell
