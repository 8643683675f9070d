#pragma once

#include <memory>

#include "shell/facility.h"

namespace opener {

// The "opener" facility with its default settings: every page gets the link-click script, and
// the page's "opener" commands open URLs and paths that the program's scopes allow with the
// user's default applications, or show files in the file manager.
[[nodiscard]] std::unique_ptr<shell::Facility> make_opener_facility();

}  // namespace opener
