#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace update {

// Points of an installation at which tests may stop the process.
enum class InstallStep {
  directories_created,  // backup and staging directories exist
  entry_unpacked,       // after each archive entry
  staged,               // the new bundle is complete in the staging directory
  current_moved_away,   // two-rename path only: the current bundle sits in the backup directory
  swapped,              // the new bundle is in place, the old one not yet removed
};

struct InstallHooks {
  // Runs the privileged helper with administrator rights; the helper and its arguments follow.
  // Empty: no privileged installation (a permission error fails). Tests put a stand-in here.
  std::vector<std::string> privileged_launcher = {"pkexec"};
  // The installed program, run in its install mode as the privileged helper; empty: the running
  // executable's name in the install location.
  std::filesystem::path privileged_helper;
  // Where the package file for the privileged helper goes; empty: the system's temporary
  // directory.
  std::filesystem::path temp_directory;
  // Tests turn the atomic exchange off to cover the two-rename path.
  bool allow_exchange = true;
  std::function<void(InstallStep)> at_step;
};

// Replaces the bundle at `install_location` with the contents of a gzip tar package whose
// signature has already been verified. The new bundle is unpacked next to the install location
// and swapped in atomically (renameat2 RENAME_EXCHANGE) when the file system allows; when this
// process may not write there, the installed program is run through the privileged launcher in
// its install mode with the package file and `signature` (see privileged_install.h), and
// installs the package itself. On failure the previous bundle stays (or is put back) in place.
[[nodiscard]] base::Result<void> install_update(std::span<const std::uint8_t> package, std::string_view signature,
                                                const std::filesystem::path& install_location,
                                                const InstallHooks& hooks = {});

// Directories that other programs share (the file-system root, the system's and the user's
// program directories, the home directory): never treated as the application's own bundle.
[[nodiscard]] bool is_shared_directory(const std::filesystem::path& directory,
                                       const std::filesystem::path& home);

// Tidies up after an installation that was interrupted (process killed): when the install
// location is missing but a backup next to it holds the previous bundle, that bundle is moved
// back; then the temporary directories left next to the install location are removed. Run it
// before any installation starts.
void recover_interrupted_install(const std::filesystem::path& install_location);

}  // namespace update
