#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "shell/facility.h"

namespace window_state {

struct WindowStateOptions {
  // Where the state file lies; the user's configuration directory joined with the application's
  // identifier when not given (tests give another).
  std::optional<std::filesystem::path> directory;
};

// The "window-state" facility with its default settings: every kind of state, no window
// excluded, records keyed by window label. It loads the state file when initialised, restores
// each window as it is created, follows its moves, resizes and close requests, saves at exit,
// and answers the page's "window-state" commands.
[[nodiscard]] std::unique_ptr<shell::Facility> make_window_state_facility(WindowStateOptions options = {});

// $XDG_CONFIG_HOME (when set to an absolute path) or ~/.config, joined with the identifier.
[[nodiscard]] std::optional<std::filesystem::path> configuration_directory(std::string_view identifier);

}  // namespace window_state
