#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace update {

// Where the updater runs: the values that name this machine to the release endpoint.
struct Platform {
  std::string target;       // operating system name in manifests: "linux", "darwin"
  std::string arch;         // "x86", "x86_64", "arm", "aarch64"
  std::string bundle_kind;  // packaging kind of the executable; "app" when unmarked
};

// The platform this program was built for, with the packaging kind the executable records
// ("app" when none); fails on an operating system or architecture the updater does not know.
[[nodiscard]] base::Result<Platform> build_platform(std::optional<std::string> recorded_kind = std::nullopt);

// The design's original platform, kept for the pure rules below.
[[nodiscard]] Platform macos_platform();

// Directory that an update replaces: the executable's directory, or the ".app" bundle two
// levels up when that directory lies in "Contents/MacOS".
[[nodiscard]] base::Result<std::filesystem::path> install_location_for(
    const std::filesystem::path& executable);

// Path of the running executable (/proc/self/exe resolved).
[[nodiscard]] base::Result<std::filesystem::path> current_executable();

// What to start after an update: the program and its arguments (without the program name).
struct RelaunchCommand {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

// Reads a whole text file; empty when it cannot be read.
using ReadTextFile = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// For an executable in ".../Contents/MacOS", the bundle's Info.plist names the executable to
// start ("CFBundleExecutable"); otherwise, or when that cannot be read, the running executable
// is started again. The arguments are passed on unchanged.
[[nodiscard]] RelaunchCommand relaunch_command(const std::filesystem::path& executable,
                                               std::vector<std::string> arguments,
                                               const ReadTextFile& read_file);

// Value of a <string> entry of an XML property list, found by its <key>.
[[nodiscard]] std::optional<std::string> plist_string_value(std::string_view plist,
                                                            std::string_view key);

}  // namespace update
