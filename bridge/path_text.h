#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace bridge {

// Path texts as the "path" command group handles them: "/" separated, never touching the file
// system. Every function that answers a path checks it first (check_path_text).

// Fails with "path contains invalid UTF-8 characters" for text that is not UTF-8 or holds a NUL
// (no file can be named by it).
[[nodiscard]] base::Result<void> check_path_text(std::string_view path);

// "." components dropped, ".." resolved against what precedes it (kept at the start of a relative
// path, dropped at the root), separators collapsed, no trailing separator. An empty result is
// "." for a relative path.
[[nodiscard]] std::string normalize_path(std::string_view path);

// The elements joined with "/" and normalised.
[[nodiscard]] std::string join_paths(const std::vector<std::string>& paths);

// The elements applied one after another to `start`, an absolute element restarting the result,
// then normalised.
[[nodiscard]] std::string resolve_paths(std::string_view start, const std::vector<std::string>& paths);

// The path without its last component; "path does not have a parent" when nothing is left.
[[nodiscard]] base::Result<std::string> path_dirname(std::string_view path);
// The extension of the last component without the dot; "path does not have an extension".
[[nodiscard]] base::Result<std::string> path_extname(std::string_view path);
// The last component, without `ext` when it ends with it; "path does not have a basename".
[[nodiscard]] base::Result<std::string> path_basename(std::string_view path, std::string_view ext = {});

[[nodiscard]] inline bool path_is_absolute(std::string_view path) { return path.starts_with('/'); }

}  // namespace bridge
