#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// The installed program started as `PROGRAM --install-update PACKAGE-FILE SIGNATURE` (by the
// privileged launcher, as root) installs an update package into its own install location.
inline constexpr std::string_view install_mode_argument = "--install-update";

// The install mode: `arguments` are what follows install_mode_argument. Reads the package file
// once into memory, verifies it against `signature` (Base64 of a minisign signature) and the
// compiled-in `pubkey`, and installs it at `install_location` with no privileged fallback: the
// folders it unpacks into belong to the user running it, and set-ID bits are dropped. Returns
// the exit status (0 on success); a failure is written to standard error.
[[nodiscard]] int run_privileged_install(const std::vector<std::string>& arguments, std::string_view pubkey,
                                         const std::filesystem::path& install_location);

}  // namespace update
