#pragma once

#include <string>
#include <vector>

namespace app {

// What the command line asks of this start. The program's one option is "--hidden" (start with
// the window hidden in the tray, for a session autostart entry); other arguments, such as links,
// are not options.
struct StartOptions {
  bool hidden = false;
};

// From the arguments after the program name.
[[nodiscard]] StartOptions start_options(const std::vector<std::string>& arguments);

}  // namespace app
