#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "base/error.h"

namespace update {

// Unpacks a gzip-compressed tar into `destination` (an existing directory, given as a path with
// no symbolic links in it), dropping the first component of every entry path (the archive's
// top-level directory). Directories, regular files, symbolic links and hard links are unpacked
// with their permission bits (no set-user-ID, set-group-ID or sticky bit) and times. Refused:
// absolute paths, ".." components, hard links leaving the archive, writing through a symbolic
// link, and any other entry type. `after_entry` runs after each unpacked entry.
[[nodiscard]] base::Result<void> extract_package(std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& destination,
                                                 const std::function<void()>& after_entry = {});

// The entry path without its first component; empty for the top-level directory itself.
// Fails for absolute paths and paths holding "..".
[[nodiscard]] base::Result<std::string> path_inside_package(std::string_view entry_path);

}  // namespace update
