#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.h"

namespace update {

// Checks a minisign signature of `data`. Both the legacy ("Ed") and the prehashed ("ED",
// BLAKE2b-512) kinds are accepted; the trusted comment is checked by the global signature.
// `signature_base64` and `pubkey_base64` are Base64 of the signature and public-key files.
[[nodiscard]] base::Result<void> verify_signature(std::span<const std::uint8_t> data,
                                                  std::string_view signature_base64,
                                                  std::string_view pubkey_base64);

}  // namespace update
