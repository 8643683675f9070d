// The hand-off message: what a second launch writes and how the running instance reads it.
#include <gtest/gtest.h>

#include "integration/handoff_message.h"

namespace {

using integration::HandOff;
using namespace std::string_literals;

TEST(HandOffMessage, ReadsAsTheRunningInstanceReceivesIt) {
  struct Case {
    std::string message;
    std::optional<HandOff> expected;
  };
  const Case cases[] = {
      {"/home/u\0\0/usr/bin/qorval\0qorval://room/1"s, HandOff{"/home/u", {"/usr/bin/qorval", "qorval://room/1"}}},
      // No double zero byte: empty directory, one empty argument.
      {"/home/u/usr/bin/qorval"s, HandOff{"", {""}}},
      {""s, HandOff{"", {""}}},
      {"\0\0"s, HandOff{"", {""}}},
      // Only the first pair separates; empty pieces are kept.
      {"/d\0\0a\0\0b\0"s, HandOff{"/d", {"a", "", "b", ""}}},
      {"/d\0\0\0x"s, HandOff{"/d", {"", "x"}}},
      {"/r\xc3\xa9pertoire\0\0prog\0\xe2\x82\xac"s, HandOff{"/r\xc3\xa9pertoire", {"prog", "\xe2\x82\xac"}}},
      // Not valid UTF-8 as a whole: dropped.
      {"/d\0\0prog\0\xff"s, std::nullopt},
      {"\xc3\0\0prog"s, std::nullopt},
      {"/d\0\0\xed\xa0\x80"s, std::nullopt},  // an encoded surrogate
  };
  for (const auto& [message, expected] : cases) {
    EXPECT_EQ(integration::parse_hand_off(message), expected) << testing::PrintToString(message);
  }
}

TEST(HandOffMessage, WritesWhatTheReaderGetsBackAndMendsWhatIsNotUtf8) {
  EXPECT_EQ(integration::encode_hand_off("/home/u", {"/usr/bin/qorval", "--flag", "qorval://x"}),
            "/home/u\0\0/usr/bin/qorval\0--flag\0qorval://x"s);
  const std::vector<std::string> arguments{"/usr/bin/qorval", "", "qorval://room/1"};
  EXPECT_EQ(integration::parse_hand_off(integration::encode_hand_off("/w", arguments)), (HandOff{"/w", arguments}));

  // A directory that is not UTF-8 is left out; an argument that is not is mended, so the
  // message still reaches the running instance.
  auto mended = integration::parse_hand_off(integration::encode_hand_off("/bad\xff", {"prog", "a\xffz"}));
  ASSERT_TRUE(mended);
  EXPECT_EQ(mended->working_directory, "");
  EXPECT_EQ(mended->arguments, (std::vector<std::string>{"prog", "a\xef\xbf\xbdz"}));
}

}  // namespace
