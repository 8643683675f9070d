#pragma once

#include <string>
#include <string_view>

namespace bridge {

// This run's invoke key: 16 random bytes as 20 Z85 characters, made on first use and kept in
// memory only. Never log it.
[[nodiscard]] const std::string& invoke_key();

// Compares in time independent of where the texts differ.
[[nodiscard]] bool invoke_key_matches(std::string_view candidate);

}  // namespace bridge
