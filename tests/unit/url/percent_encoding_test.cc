/*
 * Checks the percent-encode sets byte by byte on one sample, percent_decode on valid and broken
 * escapes, and the UTF-8 repair and validity functions against each other.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/percent_encoding.h"

namespace {

using base::PercentEncodeSet;
using namespace std::string_literals;

TEST(PercentEncoding, EachSetEncodesItsOwnCharacters) {
  // The sample holds a letter, a space, most ASCII punctuation, DEL, a C0 control and one
  // multibyte UTF-8 sequence. In every row the letter stays as it is and the last four bytes are
  // escaped; the rows differ only in which punctuation each set escapes.
  const std::string sample = "a \"#$%&'()+,/:;<=>?@[\\]^`{|}~!\x7f\x01\xc3\xa9";
  const std::pair<PercentEncodeSet, const char*> cases[] = {
      {PercentEncodeSet::c0_control, "a \"#$%&'()+,/:;<=>?@[\\]^`{|}~!%7F%01%C3%A9"},
      {PercentEncodeSet::fragment, "a%20%22#$%&'()+,/:;%3C=%3E?@[\\]^%60{|}~!%7F%01%C3%A9"},
      {PercentEncodeSet::query, "a%20%22%23$%&'()+,/:;%3C=%3E?@[\\]^`{|}~!%7F%01%C3%A9"},
      {PercentEncodeSet::special_query, "a%20%22%23$%&%27()+,/:;%3C=%3E?@[\\]^`{|}~!%7F%01%C3%A9"},
      {PercentEncodeSet::path, "a%20%22%23$%&'()+,/:;%3C=%3E%3F@[\\]%5E%60%7B|%7D~!%7F%01%C3%A9"},
      {PercentEncodeSet::userinfo,
       "a%20%22%23$%&'()+,%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!%7F%01%C3%A9"},
      {PercentEncodeSet::component,
       "a%20%22%23%24%25%26'()%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!%7F%01%C3%A9"},
      {PercentEncodeSet::form_urlencoded,
       "a%20%22%23%24%25%26%27%28%29%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%21%7F%01%C3%A9"},
  };
  for (const auto& [set, expected] : cases) {
    // The set's numeric value is printed so a failing row can be identified.
    EXPECT_EQ(base::utf8_percent_encode(sample, set), expected) << static_cast<int>(set);
  }
  // The s suffix keeps the embedded NUL; as a plain C string the input would be empty.
  EXPECT_EQ(base::utf8_percent_encode("\0"s, PercentEncodeSet::c0_control), "%00");
}

TEST(PercentDecode, DecodesValidTripletsOnly) {
  // Only "%" followed by two hex digits, in either case, is decoded; anything else stays literal.
  // For example, in "%%41" the first "%" is kept and "%41" becomes "A". The result is raw bytes,
  // not checked as UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"%41%4a%4A", "AJJ"},
      {"%zz%4%", "%zz%4%"},
      {"%%41", "%A"},
      {"%00", "\0"s},
      {"%ff%C3%A9", "\xff\xc3\xa9"},
      {"a%2", "a%2"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(base::percent_decode(input), expected) << input;
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  // The three bytes of the replacement character U+FFFD, appended once per replaced unit.
  const std::string fffd = "\xef\xbf\xbd";
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xff", fffd},
      {"\xc0\xaf", fffd + fffd},                   // overlong lead
      {"\xe0\x80\xaf", fffd + fffd + fffd},        // overlong three-byte form
      {"\xed\xa0\x80", fffd + fffd + fffd},        // surrogate
      {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xe2\x82", fffd},                          // truncated: one replacement
      {"\xf0\x9f\x98" "A", fffd + "A"},
      {"\x80\x80", fffd + fffd},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(base::replace_invalid_utf8(input), expected);
    // The input counts as valid exactly when repairing it leaves it unchanged.
    EXPECT_EQ(base::is_valid_utf8(input), input == expected);
  }
}

}  // namespace
