/*
 * Tests the base64 encoder and decoder against the RFC 4648 vectors and a high-bit input that
 * needs the '+' and '/' symbols. It checks the exact error text for each kind of non-canonical
 * input. It also round-trips all 256 byte values over lengths that produce each padding form.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace base {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(bytes(plain)), encoded);
    // value_or supplies {0} on failure, which never equals a decoded result, including the empty
    // one for "".
    EXPECT_EQ(base64_decode(encoded).value_or(std::vector<std::uint8_t>{0}), bytes(plain)) << encoded;
  }
  const std::vector<std::uint8_t> high = {0xFB, 0xFF, 0xBF, 0x00};
  // 0xFB 0xFF 0xBF splits into the 6-bit groups 62, 63, 62, 63, which are '+' and '/' in the
  // standard alphabet. The trailing 0x00 gives "AA==".
  EXPECT_EQ(base64_encode(high), "+/+/AA==");
  EXPECT_EQ(base64_decode("+/+/AA==").value_or(std::vector<std::uint8_t>{}), high);
}

TEST(Base64, RefusesNonCanonicalText) {
  // The number in each symbol message is the byte value of the rejected character at that index:
  // '$' is 36 at index 4. The last-symbol cases carry bits that padding would drop. One output
  // byte keeps only the top two bits of the second symbol, so 'h' (33) differs from the canonical
  // 'g' (32). Two output bytes drop the low two bits of the third symbol, so '9' (61) differs from
  // '8' (60).
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Zm9v$mFy", "Invalid symbol 36, offset 4."},
      {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
      {"Zm9-", "Invalid symbol 45, offset 3."},      // URL-safe alphabet
      {"Zm9v YmFy", "Invalid symbol 32, offset 4."},
      {"Zg=a", "Invalid symbol 97, offset 3."},
      {"Zm9vY", "Invalid input length."},
      {"Zm9vY===", "Invalid input length."},
      {"Zg", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zg===", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"====", "Invalid padding"},
      {"Zm9v====", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (auto [text, message] : cases) {
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().message, message) << text;
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  // Length 1 ends in two '=' and length 2 in one '='. Lengths 3 and 255 (85 × 3) need none, and
  // 256 leaves one byte over, ending in two '='.
  for (std::size_t length : {1u, 2u, 3u, 255u, 256u}) {
    std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(base64_decode(base64_encode(part)).value_or(std::vector<std::uint8_t>{}), part);
  }
}

}  // namespace
}  // namespace base
