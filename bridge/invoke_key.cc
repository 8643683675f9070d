/*
 * Creates the process's invoke key once, from 16 random bytes encoded as Z85, and compares
 * candidate texts against it.
 */
#include "bridge/invoke_key.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/z85.h"
#include "bridge/random.h"

namespace bridge {
namespace {

std::string make_key() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random(bytes);
  auto text = base::z85_encode(bytes);
  if (!text) {
    std::fputs("cannot encode the invoke key\n", stderr);
    std::abort();
  }
  return std::move(*text);
}

}  // namespace

const std::string& invoke_key() {
  // The function-local static is initialised only once, on the first call, even when callers
  // arrive concurrently.
  static const std::string key = make_key();
  return key;
}

bool invoke_key_matches(std::string_view candidate) {
  const std::string& key = invoke_key();
  // Only a length mismatch returns early. Texts of equal length are scanned in full, with the
  // differing bits gathered, so the loop never stops at the first mismatch.
  if (candidate.size() != key.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    difference |= static_cast<unsigned char>(key[i] ^ candidate[i]);
  }
  return difference == 0;
}

}  // namespace bridge
