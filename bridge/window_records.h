#pragma once

#include "shell/json.h"
#include "shell/records.h"

namespace bridge {

// The page-facing JSON forms of the window shell's records.
[[nodiscard]] shell::Json position_json(shell::PhysicalPosition position);
[[nodiscard]] shell::Json size_json(shell::PhysicalSize size);
[[nodiscard]] shell::Json monitor_json(const shell::Monitor& monitor);

}  // namespace bridge
