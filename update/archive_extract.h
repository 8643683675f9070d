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
// link, and any other entry type; so is a package that is not gzip-compressed, and one whose
// contents exceed unpacked_size_limit. `after_entry` runs after each unpacked entry.
[[nodiscard]] base::Result<void> extract_package(std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& destination,
                                                 const std::function<void()>& after_entry = {});

// The most a package of this size may unpack to: 8 times its size, at most 4 GiB.
[[nodiscard]] std::uint64_t unpacked_size_limit(std::uint64_t package_size);

// The entry path without its first component; empty for the top-level directory itself.
// Fails for absolute paths and paths holding "..".
[[nodiscard]] base::Result<std::string> path_inside_package(std::string_view entry_path);

}  // namespace update
