#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/facility.h"

namespace integration {

// Runs when a second launch hands over: its command line (program path first) and working
// directory. Called on a worker thread of the async run time.
using HandOffCallback =
    std::function<void(shell::App&, const std::vector<std::string>& arguments, const std::string& working_directory)>;

struct SingleInstanceOptions {
  std::optional<std::filesystem::path> socket_path;  // default: socket_path(identifier)
  // What this process tells a running instance; default: its own working directory and command
  // line.
  std::optional<std::string> message;
  // Ends the process after a successful hand-off; default: exit status 0 at once.
  std::function<void()> exit_after_hand_off;
};

// The "single-instance" facility. Initialising it hands this launch over to a running instance
// of the same user (and ends the process), or becomes the running instance and listens, or runs
// standalone when neither is possible. Arguments of a hand-off that are links of a claimed
// scheme become one "opened" run event. At exit it removes the socket file it bound.
[[nodiscard]] std::unique_ptr<shell::Facility> make_single_instance_facility(HandOffCallback callback,
                                                                             SingleInstanceOptions options = {});

}  // namespace integration
