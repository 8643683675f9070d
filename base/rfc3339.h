#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// An instant with the UTC offset it was written in.
struct DateTime {
  std::int64_t unix_seconds = 0;     // seconds since 1970-01-01T00:00:00Z
  std::uint32_t nanoseconds = 0;     // 0..999'999'999
  std::int32_t offset_seconds = 0;   // local time minus UTC

  // Canonical RFC 3339 text in the value's own offset: "Z" for a zero offset,
  // fraction without trailing zeros and omitted when zero. Empty when
  // format_rfc3339 fails.
  std::string to_string() const;

  bool operator==(const DateTime&) const = default;
};

// Parses an RFC 3339 date-time ("full-date T full-time"). "T" and "Z" may be
// lower case; a space separator is not accepted. Fractions of any length are
// truncated to nanoseconds. Second 60 is accepted only where a leap second
// can occur (23:59:60 in UTC) and is held as 23:59:59.999999999 UTC, since
// Unix time has no leap seconds. "-00:00" reads as a zero offset.
[[nodiscard]] Result<DateTime> parse_rfc3339(std::string_view text);

// Fails when the value cannot be written as RFC 3339: local year outside
// 0000..9999, nanoseconds out of range, or an offset that is not a whole
// number of minutes below 24 hours.
[[nodiscard]] Result<std::string> format_rfc3339(const DateTime& value);

}  // namespace base
