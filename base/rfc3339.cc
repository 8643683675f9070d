/*
 * Parses and formats RFC 3339 timestamps, converting between civil dates and a count of days from
 * 1970-01-01. parse_rfc3339 steps a Reader cursor through the fixed layout of date, 'T', time,
 * optional fraction and offset. The two macros return any step's error at once, and range checks
 * follow the reads. It then turns local time into UTC seconds. format_rfc3339 reverses this: it
 * adds the offset back, splits the total into days and seconds of the day, and writes zero-padded
 * fields.
 */
#include "base/rfc3339.h"

#include <cstdlib>

namespace base {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;

// Days since 1970-01-01 for a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day falls at the end of the year. Years run in 400-year
  // eras of 146,097 days. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
  // 135,080, and 4 × 146,097 + 135,080 − 719,468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The month index runs from 0 for March, so January maps to index 10 and (153 × 10 + 2) / 5 =
  // 306 days into the year.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(std::int64_t z) {
  z += 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(z - era * 146'097);
  // Removes the leap days counted in doe, so that one division by 365 gives the year within the
  // era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year after the March-based year.
  return {y + (m <= 2), m, d};
}

bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12. parse_rfc3339 checks the month before calling this.
  return m == 2 && is_leap_year(y) ? 29 : days[m - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Exactly `count` digits as a number; `what` names the component.
  Result<unsigned> digits(std::size_t count, const char* what) {
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (pos_ >= text_.size()) {
        return fail(std::string("unexpected end of input while parsing the ") + what);
      }
      char c = text_[pos_];
      if (c < '0' || c > '9') {
        return fail(std::string("expected a digit for the ") + what + " at position " +
                    std::to_string(pos_));
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
      ++pos_;
    }
    return value;
  }

  Result<void> literal(char expected, const char* context) {
    if (pos_ >= text_.size()) {
      return fail(std::string("unexpected end of input, expected '") + expected + "' " + context);
    }
    if (text_[pos_] != expected) {
      return fail(std::string("expected '") + expected + "' " + context + " at position " +
                  std::to_string(pos_));
    }
    ++pos_;
    return {};
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // Callers must check at_end first; peek does no bounds check.
  char peek() const { return text_[pos_]; }
  void skip() { ++pos_; }
  std::size_t pos() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Expands to several statements and declares both var##_result and var in the enclosing scope. It
// cannot be the body of an unbraced if, and each name can be used only once per function.
#define QORVAL_TRY_ASSIGN(var, expr)            \
  auto var##_result = (expr);                   \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = *var##_result

#define QORVAL_TRY(expr)                        \
  if (auto try_result = (expr); !try_result) return std::unexpected(try_result.error())

// v must be below 100 to give two digits.
std::string two_digits(unsigned v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + v / 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader in(text);
  QORVAL_TRY_ASSIGN(year, in.digits(4, "year"));
  QORVAL_TRY(in.literal('-', "after the year"));
  QORVAL_TRY_ASSIGN(month, in.digits(2, "month"));
  QORVAL_TRY(in.literal('-', "after the month"));
  QORVAL_TRY_ASSIGN(day, in.digits(2, "day"));
  if (month < 1 || month > 12) return fail("month out of range: " + std::to_string(month));
  // Uses the leap-year rule, so 2023-02-29 fails and 2024-02-29 passes.
  if (day < 1 || day > days_in_month(year, month)) {
    return fail("day out of range for the month: " + std::to_string(day));
  }

  if (in.at_end()) return fail("unexpected end of input, expected 'T' after the date");
  if (in.peek() != 'T' && in.peek() != 't') {
    return fail("expected 'T' between date and time at position " + std::to_string(in.pos()));
  }
  in.skip();

  QORVAL_TRY_ASSIGN(hour, in.digits(2, "hour"));
  QORVAL_TRY(in.literal(':', "after the hour"));
  QORVAL_TRY_ASSIGN(minute, in.digits(2, "minute"));
  QORVAL_TRY(in.literal(':', "after the minute"));
  QORVAL_TRY_ASSIGN(second, in.digits(2, "second"));
  if (hour > 23) return fail("hour out of range: " + std::to_string(hour));
  if (minute > 59) return fail("minute out of range: " + std::to_string(minute));
  if (second > 60) return fail("second out of range: " + std::to_string(second));

  std::uint32_t nanoseconds = 0;
  if (!in.at_end() && in.peek() == '.') {
    in.skip();
    std::size_t count = 0;
    while (!in.at_end() && in.peek() >= '0' && in.peek() <= '9') {
      // Digits after the ninth are consumed but ignored, which truncates the fraction to
      // nanoseconds.
      if (count < 9) nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(in.peek() - '0');
      ++count;
      in.skip();
    }
    if (count == 0) {
      return fail("expected a digit for the fraction of a second at position " +
                  std::to_string(in.pos()));
    }
    // Scales a short fraction up to nanoseconds: ".5" reads 5 and becomes 500,000,000.
    for (; count < 9; ++count) nanoseconds *= 10;
  }

  std::int32_t offset = 0;
  if (in.at_end()) return fail("unexpected end of input, expected an offset ('Z' or +hh:mm)");
  char sign = in.peek();
  if (sign == 'Z' || sign == 'z') {
    in.skip();
  } else if (sign == '+' || sign == '-') {
    in.skip();
    QORVAL_TRY_ASSIGN(offset_hour, in.digits(2, "offset hour"));
    QORVAL_TRY(in.literal(':', "in the offset"));
    QORVAL_TRY_ASSIGN(offset_minute, in.digits(2, "offset minute"));
    if (offset_hour > 23) return fail("offset hour out of range: " + std::to_string(offset_hour));
    if (offset_minute > 59) {
      return fail("offset minute out of range: " + std::to_string(offset_minute));
    }
    offset = static_cast<std::int32_t>(offset_hour * 3600 + offset_minute * 60);
    if (sign == '-') offset = -offset;
  } else {
    return fail("expected an offset ('Z' or +hh:mm) at position " + std::to_string(in.pos()));
  }
  if (!in.at_end()) {
    return fail("unexpected trailing characters at position " + std::to_string(in.pos()));
  }

  std::int64_t local = days_from_civil(year, month, day) * seconds_per_day + hour * 3600 +
                       minute * 60;
  std::int64_t utc_minute_start = local - offset;
  if (second == 60) {
    // Leap seconds are inserted at the end of a UTC day only.
    if ((utc_minute_start % seconds_per_day + seconds_per_day) % seconds_per_day !=
        seconds_per_day - 60) {
      return fail("second out of range: 60 is only valid at 23:59 UTC");
    }
    // The parsed fraction is dropped; the leap second is always held as the last nanosecond of
    // 23:59:59.
    return DateTime{utc_minute_start + 59, 999'999'999, offset};
  }
  return DateTime{utc_minute_start + second, nanoseconds, offset};
}

Result<std::string> format_rfc3339(const DateTime& value) {
  if (value.nanoseconds > 999'999'999) return fail("nanoseconds out of range");
  if (value.offset_seconds <= -seconds_per_day || value.offset_seconds >= seconds_per_day ||
      value.offset_seconds % 60 != 0) {
    return fail("offset cannot be written as hours and minutes");
  }
  // 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z, widened by a day for the offset.
  if (value.unix_seconds < -62'167'219'200 - seconds_per_day ||
      value.unix_seconds > 253'402'300'799 + seconds_per_day) {
    return fail("year out of range for RFC 3339");
  }
  std::int64_t local = value.unix_seconds + value.offset_seconds;
  // Division truncates toward zero, so a negative remainder is moved into the day before. For
  // local = −1, days becomes −1 and second_of_day 86,399, giving 1969-12-31T23:59:59.
  std::int64_t days = local / seconds_per_day;
  std::int64_t second_of_day = local % seconds_per_day;
  if (second_of_day < 0) {
    second_of_day += seconds_per_day;
    --days;
  }
  CivilDate date = civil_from_days(days);
  if (date.year < 0 || date.year > 9999) return fail("year out of range for RFC 3339");

  std::string out = std::to_string(date.year);
  // Pads the year to four digits, so year 5 is written "0005".
  out.insert(0, 4 - out.size(), '0');
  out += '-' + two_digits(date.month) + '-' + two_digits(date.day) + 'T';
  auto sod = static_cast<unsigned>(second_of_day);
  out += two_digits(sod / 3600) + ':' + two_digits(sod / 60 % 60) + ':' + two_digits(sod % 60);
  if (value.nanoseconds != 0) {
    std::string fraction = std::to_string(value.nanoseconds);
    fraction.insert(0, 9 - fraction.size(), '0');
    // Keeps the leading zeros and drops the trailing ones: 1,000 ns becomes "000001000" and then
    // "000001".
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.' + fraction;
  }
  if (value.offset_seconds == 0) {
    out += 'Z';
  } else {
    // The checks above make the magnitude a whole number of minutes under 24 hours. A zero offset
    // is written as "Z", so "-00:00" never comes out.
    auto magnitude = static_cast<unsigned>(std::abs(value.offset_seconds));
    out += value.offset_seconds < 0 ? '-' : '+';
    out += two_digits(magnitude / 3600) + ':' + two_digits(magnitude / 60 % 60);
  }
  return out;
}

std::string DateTime::to_string() const { return format_rfc3339(*this).value_or(std::string()); }

}  // namespace base
