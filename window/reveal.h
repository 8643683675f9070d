#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace opener {

// Resolves every path to its canonical absolute form and asks the file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus) to show them selected. When no file
// manager serves that name, the first path's folder is opened with the default handler instead.
// A path that cannot be resolved fails with the file system's text, and nothing is shown.
[[nodiscard]] base::Result<void> reveal_items(const std::vector<std::string>& paths);

}  // namespace opener
