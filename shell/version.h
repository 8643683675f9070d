#pragma once

#include <string_view>

namespace shell {

// The window shell's own version.
inline constexpr std::string_view shell_version = "1.0.0";

}  // namespace shell
