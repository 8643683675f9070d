/*
 * Describes the machine and the files an update concerns: the build platform reported to
 * endpoints, the directory an update replaces, the running executable's path and the program to
 * start after an update. The macOS bundle layout is recognised by path shape alone. Info.plist is
 * read through a caller-supplied reader, so these rules do no file input of their own.
 */
#include "update/platform.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace update {

// The OS and architecture are fixed at compile time. A non-Linux build always fails, and the
// recorded kind only fills bundle_kind.
base::Result<Platform> build_platform(std::optional<std::string> recorded_kind) {
#if !defined(__linux__)
  return base::fail("Unsupported OS, expected one of `linux`, `darwin` or `windows`.");
#else
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#elif defined(__i386__)
  const char* arch = "x86";
#elif defined(__arm__)
  const char* arch = "arm";
#else
  const char* arch = nullptr;
#endif
  if (arch == nullptr) {
    return base::fail(
        "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or "
        "`aarch64`.");
  }
  return Platform{.target = "linux", .arch = arch, .bundle_kind = recorded_kind.value_or("app")};
#endif
}

Platform macos_platform() {
  return Platform{.target = "darwin", .arch = "aarch64", .bundle_kind = "app"};
}

base::Result<std::filesystem::path> install_location_for(const std::filesystem::path& executable) {
  constexpr const char* not_found = "Failed to determine updater package extract path.";
  // A path with no parent, or the root whose parent is itself, has no directory to replace.
  if (!executable.has_parent_path() || executable.parent_path() == executable) {
    return base::fail(not_found);
  }
  std::filesystem::path location = executable.parent_path();
  // Example: /Applications/X.app/Contents/MacOS/x has the directory .../Contents/MacOS, and two
  // levels up gives /Applications/X.app. The test is a substring match, so it also fires when
  // Contents/MacOS appears higher in the path.
  if (location.string().find("Contents/MacOS") != std::string::npos) {
    for (int level = 0; level < 2; ++level) {
      if (!location.has_parent_path() || location.parent_path() == location) {
        return base::fail(not_found);
      }
      location = location.parent_path();
    }
  }
  return location;
}

base::Result<std::filesystem::path> current_executable() {
  std::error_code error;
  // Resolving the /proc link gives the executable's real path rather than the name it was started
  // by.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return base::fail(error.message());
  return path;
}

// Example: "<key>CFBundleExecutable</key>\n <string>App</string>" gives App. Only whitespace may
// lie between the key and <string>, and the first occurrence of the key is used.
std::optional<std::string> plist_string_value(std::string_view plist, std::string_view key) {
  const std::string key_element = "<key>" + std::string(key) + "</key>";
  const auto key_at = plist.find(key_element);
  if (key_at == std::string_view::npos) return std::nullopt;
  auto rest = plist.substr(key_at + key_element.size());
  const auto first = rest.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  rest = rest.substr(first);
  constexpr std::string_view open = "<string>", close = "</string>";
  if (!rest.starts_with(open)) return std::nullopt;
  rest.remove_prefix(open.size());
  const auto end = rest.find(close);
  if (end == std::string_view::npos) return std::nullopt;
  std::string value(rest.substr(0, end));
  // An executable name is a single path component.
  if (value.empty() || value.find('/') != std::string::npos || value == "." || value == "..") {
    return std::nullopt;
  }
  return value;
}

RelaunchCommand relaunch_command(const std::filesystem::path& executable,
                                 std::vector<std::string> arguments,
                                 const ReadTextFile& read_file) {
  const auto macos_dir = executable.parent_path();
  const auto contents_dir = macos_dir.parent_path();
  // Only the names of the last two directories are checked. An unreadable plist, or a missing or
  // rejected entry, falls back to the running executable.
  if (macos_dir.filename() == "MacOS" && contents_dir.filename() == "Contents") {
    if (auto plist = read_file(contents_dir / "Info.plist")) {
      if (auto name = plist_string_value(*plist, "CFBundleExecutable")) {
        return {macos_dir / *name, std::move(arguments)};
      }
    }
  }
  return {executable, std::move(arguments)};
}

}  // namespace update
