#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "update/page/updater_context.h"

namespace app {

// Asks the release endpoint once, on the async run time; an offer goes into the pending slot and
// "update-available" reaches every page. Failures are silent.
void start_update_check(shell::App& app);

// The start-up check itself; blocks for the network.
void check_at_start(shell::App& app, const update::UpdaterContext& context);

// Takes the pending offer; downloads, verifies and installs it, then restarts. Answers null when
// nothing is pending and the failure's text when a step fails; a success is never answered.
void install_pending_update(shell::App& app, const std::function<void(shell::CallAnswer)>& respond);

// The program's install mode (`qorval --install-update PACKAGE-FILE SIGNATURE`, run as root by
// the privileged launcher): installs the package into this executable's install location after
// verifying it with the configured public key. Returns the exit status.
[[nodiscard]] int run_install_mode(const std::vector<std::string>& arguments);

}  // namespace app
