#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace opener {

// Starts a program fully detached: its own session, standard streams on /dev/null, no inherited
// descriptors, reparented away at once (nothing waits for it, no zombie stays). Fails only when
// the program cannot be started, with the system's text.
[[nodiscard]] base::Result<void> start_detached(const std::vector<std::string>& argv);

// Runs a program with its standard streams on /dev/null and waits for it. A non-zero exit
// status fails with "<program> exited with status N".
[[nodiscard]] base::Result<void> run_and_wait(const std::vector<std::string>& argv);

// The system's default handler for a URL or path: `xdg-open TARGET`, detached.
[[nodiscard]] base::Result<void> open_with_default(const std::string& target);
// A named desktop application: `gtk-launch APPLICATION TARGET`, waited for.
[[nodiscard]] base::Result<void> open_with_application(const std::string& application, const std::string& target);

}  // namespace opener
