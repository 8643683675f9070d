// libFuzzer entry point for the minisign signature and public-key readers. The input holds the
// Base64 public key on its first line, the Base64 signature on its second, and the signed data
// after that. Besides not crashing: a failure always has a text, and a signature never verifies
// data it was not made for (the data with one more byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "update/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = text.find('\n');
  if (first == std::string_view::npos) return 0;
  const std::string_view pubkey = text.substr(0, first);
  text.remove_prefix(first + 1);
  const auto second = text.find('\n');
  const std::string_view signature = text.substr(0, second);
  const std::string_view signed_text = second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
  const std::vector<std::uint8_t> bytes(signed_text.begin(), signed_text.end());

  auto verified = update::verify_signature(bytes, signature, pubkey);
  if (!verified) {
    if (verified.error().message.empty()) std::abort();
    return 0;
  }
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0x5a);
  if (update::verify_signature(longer, signature, pubkey)) std::abort();
  return 0;
}
