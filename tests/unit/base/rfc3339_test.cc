/*
 * Checks parse_rfc3339 and format_rfc3339 against tables of inputs. Each accepted text must parse
 * to fixed unix seconds, nanoseconds and offset, print back in a canonical form, and parse again
 * from that form to an equal value. Rejected texts must fail with a non-empty message, and a few
 * messages are pinned word for word. Formatting must refuse values whose offset, fraction or year
 * the format cannot write.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// One accepted input, the fields it must parse to, and the text to_string must print for it.
// unix_seconds is the UTC instant, so the offset has already been taken off the local time.
struct ValidCase {
  std::string_view text;
  std::int64_t unix_seconds;
  std::uint32_t nanoseconds;
  std::int32_t offset_seconds;
  std::string_view canonical;
};

TEST(Rfc3339, ParsesAndFormatsCanonically) {
  // Worked example: 1996-12-19T16:39:57-08:00 is 1996-12-20T00:39:57Z. That is 9850 days after the
  // epoch, so 9850*86400+2397 = 851042397. Canonical text upper-cases t and z, drops an all-zero
  // fraction, keeps ".52" without padding, and prints -00:00 as Z.
  const ValidCase cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0, 0, "1970-01-01T00:00:00Z"},
      {"1985-04-12T23:20:50.52Z", 482196050, 520'000'000, 0, "1985-04-12T23:20:50.52Z"},
      {"1996-12-19T16:39:57-08:00", 851042397, 0, -28800, "1996-12-19T16:39:57-08:00"},
      {"1937-01-01T12:00:27.87+00:20", -1041337173, 870'000'000, 1200,
       "1937-01-01T12:00:27.87+00:20"},
      {"2024-02-29t10:00:00z", 1709200800, 0, 0, "2024-02-29T10:00:00Z"},
      {"2021-06-01T00:00:00.000Z", 1622505600, 0, 0, "2021-06-01T00:00:00Z"},
      {"2021-06-01T00:00:00.000000001Z", 1622505600, 1, 0, "2021-06-01T00:00:00.000000001Z"},
      // Digits past nanoseconds are truncated, never rounded up.
      {"2021-06-01T00:00:00.9999999999999Z", 1622505600, 999'999'999, 0,
       "2021-06-01T00:00:00.999999999Z"},
      {"2021-06-01T00:00:00-00:00", 1622505600, 0, 0, "2021-06-01T00:00:00Z"},
      {"2000-01-01T00:30:00+01:00", 946683000, 0, 3600, "2000-01-01T00:30:00+01:00"},
      {"1969-12-31T23:59:59.5Z", -1, 500'000'000, 0, "1969-12-31T23:59:59.5Z"},
      {"0000-01-01T00:00:00Z", -62167219200, 0, 0, "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59+23:59", 253402214459, 0, 86340, "9999-12-31T23:59:59+23:59"},
      {"2000-02-29T12:00:00Z", 951825600, 0, 0, "2000-02-29T12:00:00Z"},
      // A leap second is held as the last instant of the UTC day.
      {"1990-12-31T23:59:60Z", 662687999, 999'999'999, 0, "1990-12-31T23:59:59.999999999Z"},
      {"1990-12-31T15:59:60-08:00", 662687999, 999'999'999, -28800,
       "1990-12-31T15:59:59.999999999-08:00"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.text);
    // gtest evaluates the streamed message only when the assertion fails, so error() is read only
    // from a failed parse. ASSERT ends the test, so the dereferences below never see an error.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->unix_seconds, c.unix_seconds) << c.text;
    EXPECT_EQ(parsed->nanoseconds, c.nanoseconds) << c.text;
    EXPECT_EQ(parsed->offset_seconds, c.offset_seconds) << c.text;
    EXPECT_EQ(parsed->to_string(), c.canonical) << c.text;
    // Parsing the canonical text must give back the whole value, offset included, compared with
    // the type's operator==.
    auto reparsed = parse_rfc3339(c.canonical);
    ASSERT_TRUE(reparsed) << c.canonical;
    EXPECT_EQ(*reparsed, *parsed) << c.canonical;
  }
}

TEST(Rfc3339, RejectsInvalidForms) {
  // Among the rejected texts are Feb 29 in 2021 and in 1900, though 2000-02-29 is accepted.
  // "2021-06-30T23:59:60+01:00" is 22:59:60 in UTC, while both accepted leap seconds fall on
  // 23:59:60 UTC. The last entry's view is 21 bytes long and ends in a NUL after a valid text, so
  // the parser must honour the view length.
  for (std::string_view text : std::initializer_list<std::string_view> {
           "", "2021-06-01", "2021-06-01T00:00:00", "2021-06-01 00:00:00Z", "2021-06-01T00:00Z",
           "2021-13-01T00:00:00Z", "2021-00-01T00:00:00Z", "2021-06-00T00:00:00Z",
           "2021-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2021-04-31T00:00:00Z",
           "2021-06-01T24:00:00Z", "2021-06-01T00:60:00Z", "2021-06-01T00:00:61Z",
           "2021-06-01T00:00:60Z", "2021-06-30T23:59:60+01:00", "2021-6-01T00:00:00Z",
           "21-06-01T00:00:00Z", "+2021-06-01T00:00:00Z", "2021-06-01T00:00:00.Z",
           "2021-06-01T00:00:00,5Z", "2021-06-01T00:00:00+0100", "2021-06-01T00:00:00+01",
           "2021-06-01T00:00:00+24:00", "2021-06-01T00:00:00+01:60", "2021-06-01T00:00:00Zjunk",
           "2021-06-01T00:00:00ZZ", "2021-06-01T00:00:00 Z", " 2021-06-01T00:00:00Z",
           "2021-06-01T00:00:00UTC", "\xef\xbc\x92""021-06-01T00:00:00Z",
           std::string_view("2021-06-01T00:00:00Z\0", 21)}) {
    auto parsed = parse_rfc3339(text);
    EXPECT_FALSE(parsed) << "accepted: " << text;
    // EXPECT_FALSE does not stop the loop, so the error is read only when the parse really failed.
    if (!parsed) {
      EXPECT_FALSE(parsed.error().message.empty());
    }
  }
}

TEST(Rfc3339, ErrorsDescribeTheFault) {
  EXPECT_EQ(parse_rfc3339("2021-13-01T00:00:00Z").error().message, "month out of range: 13");
  EXPECT_EQ(parse_rfc3339("2021-02-29T00:00:00Z").error().message,
            "day out of range for the month: 29");
  // The position is zero-based: the space is the eleventh character, after the ten of the date.
  EXPECT_EQ(parse_rfc3339("2021-06-01 00:00:00Z").error().message,
            "expected 'T' between date and time at position 10");
  EXPECT_EQ(parse_rfc3339("2021-06-01T00:00:00").error().message,
            "unexpected end of input, expected an offset ('Z' or +hh:mm)");
}

TEST(Rfc3339, FormatRefusesWhatRfc3339CannotWrite) {
  // The value is braced as {unix_seconds, nanoseconds, offset_seconds}. Offsets must be whole
  // minutes below one day in size, and the year must stay within 0000 to 9999.
  EXPECT_FALSE(format_rfc3339({0, 0, 30}));                 // offset with seconds
  EXPECT_FALSE(format_rfc3339({0, 0, 24 * 3600}));          // offset of a day
  EXPECT_FALSE(format_rfc3339({0, 0, INT32_MIN}));
  EXPECT_FALSE(format_rfc3339({0, 1'000'000'000, 0}));      // nanoseconds overflow
  EXPECT_FALSE(format_rfc3339({253402300800, 0, 0}));       // year 10000
  EXPECT_FALSE(format_rfc3339({-62167219201, 0, 0}));       // year -1
  // INT64_MAX plus a 3600-second offset does not fit in std::int64_t. The call must report failure
  // rather than print a wrapped time.
  EXPECT_FALSE(format_rfc3339({INT64_MAX, 0, 3600}));       // no overflow on the way
  // This is the last second with a four-digit year; the value one higher is the one refused above.
  EXPECT_EQ(format_rfc3339({253402300799, 0, 0}).value_or(""), "9999-12-31T23:59:59Z");
  // -90*60 is -5400 seconds, so the epoch shows as 22:30:00 on the previous local day with offset
  // -01:30.
  EXPECT_EQ(format_rfc3339({0, 0, -90 * 60}).value_or(""), "1969-12-31T22:30:00-01:30");
  // to_string gives an empty string for a value that format_rfc3339 refuses, here a 30-second
  // offset.
  EXPECT_EQ(DateTime({0, 0, 30}).to_string(), "");
}

}  // namespace
}  // namespace base
