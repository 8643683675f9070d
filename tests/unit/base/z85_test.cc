/*
 * Checks z85_encode and z85_decode against the reference pair, round trips of edge values, and
 * rejection of bad lengths, bad characters and oversized groups. Each 4 bytes become 5 characters,
 * so 8 bytes give 10 characters and 16 give 20.
 */
#include "base/z85.h"

#include <gtest/gtest.h>

namespace base {
namespace {

const std::vector<std::uint8_t> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};

TEST(Z85, MatchesTheReferenceVector) {
  EXPECT_EQ(z85_encode(hello).value_or(""), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld").value_or(std::vector<std::uint8_t>{}), hello);
}

TEST(Z85, RoundTripsEdgeValues) {
  const std::vector<std::uint8_t> bytes = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
  auto text = z85_encode(bytes);
  ASSERT_TRUE(text);
  // The first two 4-byte groups, all-zero and all-0xFF, fill the first 10 characters.
  EXPECT_EQ(text->substr(0, 10), "00000%nSc0");  // 0 and 0xFFFFFFFF
  EXPECT_EQ(z85_decode(*text).value_or(std::vector<std::uint8_t>{}), bytes);
  // The fallback "x" keeps a failed encode apart from the empty string that empty input must give.
  EXPECT_EQ(z85_encode({}).value_or("x"), "");
  // 16 random bytes become the 20 characters of an invoke key.
  std::vector<std::uint8_t> key(16);
  // The bytes are fixed rather than random. i*37+11 reaches 566 at i=15, and the cast keeps the
  // low 8 bits, giving 54.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 37 + 11);
  EXPECT_EQ(z85_encode(key).value_or("").size(), 20u);
}

TEST(Z85, RejectsBadInput) {
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>(5)).error().message,
            "Z85 input length must be a multiple of 4, got 5");
  // "Hello" is a single group and decodes to 4 bytes; the one-element fallback would show a
  // failure as size 1.
  EXPECT_EQ(z85_decode("Hello").value_or(std::vector<std::uint8_t>{1}).size(), 4u);
  EXPECT_EQ(z85_decode("HelloWorl").error().message,
            "Z85 text length must be a multiple of 5, got 9");
  // Offsets are zero-based: '~' is the fifth character.
  EXPECT_EQ(z85_decode("Hell~").error().message, "invalid Z85 character 0x7E at offset 4");
  EXPECT_EQ(z85_decode("Hello Worl").error().message, "invalid Z85 character 0x20 at offset 5");
  EXPECT_FALSE(z85_decode("\"ello"));
  EXPECT_FALSE(z85_decode(std::string_view("\0ello", 5)));
  // "%nSc0" is 0xFFFFFFFF; "%nSc1" is one past it; "#####" is far past it.
  EXPECT_TRUE(z85_decode("%nSc0"));
  // Offset 10 is where the third group starts; the first two groups decode before it fails.
  EXPECT_EQ(z85_decode("HelloWorld%nSc1").error().message, "Z85 group at offset 10 exceeds 32 bits");
  EXPECT_FALSE(z85_decode("#####"));
}

}  // namespace
}  // namespace base
