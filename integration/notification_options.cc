/*
 * Validates the notify command's options JSON against the record's type rules. Only id, title,
 * body, sound and icon are kept. Small helpers each check one shape: nullable text, defaulted
 * values, 0–255 counts, flags, string lists and attachments. check_schedule dispatches on the
 * single key of a schedule object. Errors read "invalid type: <value>, expected <type>" or name
 * the missing field or unknown variant, and the first failure ends the read.
 */
#include "integration/notification_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "base/json_reader.h"
#include "base/rfc3339.h"
#include "base/url.h"
#include "bridge/random.h"

namespace integration {
namespace {

using Json = shell::Json;

// Builds the type-mismatch error from a description of the JSON value that was actually found.
std::unexpected<base::Error> expected(const Json& value, std::string_view what) {
  return base::fail("invalid type: " + base::describe_json_value(value) + ", expected " + std::string(what));
}

// Returns null only when the key is absent. A key present with a JSON null gives a pointer to that
// null, so callers can treat absent and null differently.
const Json* field(const Json& object, std::string_view key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A key that may be absent or null ("none").
base::Result<std::optional<std::string>> optional_text(const Json& object, std::string_view key) {
  return base::read_optional_field<std::string>(object, key);
}

// A key that may be absent (its default) but not null.
template <class T>
base::Result<std::optional<T>> defaulted(const Json& object, std::string_view key) {
  // Only absence falls back to the default. A present null goes to read_value<T> like any other
  // value.
  const Json* value = field(object, key);
  if (!value) return std::optional<T>();
  auto read = base::read_value<T>(*value);
  if (!read) return std::unexpected(read.error());
  return std::optional<T>(std::move(*read));
}

// Reads through uint32 and then caps the value. An integer that fails the read or exceeds 255
// (300, say) gets "invalid value". A non-integer such as "3" or 2.5 gets "invalid type … expected
// u8".
base::Result<std::uint8_t> small_count(const Json& value) {
  auto number = base::read_value<std::uint32_t>(value);
  if (!number || *number > 255) {
    if (!value.is_number_integer()) return expected(value, "u8");
    return base::fail("invalid value: " + base::describe_json_value(value) + ", expected u8");
  }
  return static_cast<std::uint8_t>(*number);
}

// Checks only that the flag is absent or a bool; the value itself is discarded.
base::Result<void> check_flag(const Json& object, std::string_view key) {
  auto flag = defaulted<bool>(object, key);
  if (!flag) return std::unexpected(flag.error());
  return {};
}

base::Result<void> check_text_list(const Json& value) {
  if (!value.is_array()) return expected(value, "a sequence");
  for (const auto& item : value) {
    if (!item.is_string()) return expected(item, "a string");
  }
  return {};
}

base::Result<void> check_attachments(const Json& value) {
  if (!value.is_array()) return expected(value, "a sequence");
  for (const auto& attachment : value) {
    // Each attachment needs string "id" and "url" fields, and the url must parse.
    auto id = base::read_field<std::string>(attachment, "id");
    if (!id) return std::unexpected(id.error());
    auto url = base::read_field<std::string>(attachment, "url");
    if (!url) return std::unexpected(url.error());
    if (auto parsed = base::parse_url(*url); !parsed) return base::fail("invalid url `" + *url + "`: " + parsed.error().message);
  }
  return {};
}

base::Result<void> check_at(const Json& at) {
  if (!at.is_object()) return expected(at, "struct variant Schedule::At");
  auto date = base::read_field<std::string>(at, "date");
  if (!date) return std::unexpected(date.error());
  // The date must be RFC 3339; the parsed time is discarded.
  if (auto parsed = base::parse_rfc3339(*date); !parsed) return std::unexpected(parsed.error());
  if (auto flag = check_flag(at, "repeating"); !flag) return flag;
  return check_flag(at, "allowWhileIdle");
}

base::Result<void> check_interval(const Json& schedule) {
  if (!schedule.is_object()) return expected(schedule, "struct variant Schedule::Interval");
  const Json* interval = field(schedule, "interval");
  if (!interval) return base::fail("missing field `interval`");
  if (!interval->is_object()) return expected(*interval, "struct ScheduleInterval");
  for (const char* unit : {"year", "month", "day", "weekday", "hour", "minute", "second"}) {
    const Json* value = field(*interval, unit);
    // Absent or null units are skipped, so an empty interval object passes.
    if (!value || value->is_null()) continue;
    if (auto count = small_count(*value); !count) return std::unexpected(count.error());
  }
  return check_flag(schedule, "allowWhileIdle");
}

base::Result<void> check_every(const Json& every) {
  static constexpr std::array<std::string_view, 8> kinds{"year", "month", "twoweeks", "week",
                                                         "day",  "hour",  "minute",   "second"};
  if (!every.is_object()) return expected(every, "struct variant Schedule::Every");
  auto kind = base::read_field<std::string>(every, "interval");
  if (!kind) return std::unexpected(kind.error());
  std::string folded = *kind;
  // The kind is compared in lower case, so "Week" and "WEEK" both pass. The error quotes the
  // spelling as given.
  std::ranges::transform(folded, folded.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (std::ranges::find(kinds, folded) == kinds.end()) return base::fail("unknown every kind '" + *kind + "'");
  const Json* count = field(every, "count");
  // Unlike the interval units, count is required and may not be skipped.
  if (!count) return base::fail("missing field `count`");
  if (auto read = small_count(*count); !read) return std::unexpected(read.error());
  return check_flag(every, "allowWhileIdle");
}

}  // namespace

base::Result<void> check_schedule(const Json& schedule) {
  if (!schedule.is_object()) return expected(schedule, "enum Schedule");
  // {} and objects with two keys are rejected before any key is examined.
  if (schedule.size() != 1) return base::fail("invalid schedule: expected exactly one of `at`, `interval`, `every`");
  const auto first = schedule.begin();
  const std::string& kind = first.key();
  const Json& value = first.value();
  if (kind == "at") return check_at(value);
  if (kind == "interval") return check_interval(value);
  if (kind == "every") return check_every(value);
  return base::fail("unknown variant `" + kind + "`, expected one of `at`, `interval`, `every`");
}

base::Result<NotificationOptions> read_notification_options(const Json& options) {
  if (!options.is_object()) return expected(options, "struct Notification");
  NotificationOptions read;

  auto id = defaulted<std::int32_t>(options, "id");
  if (!id) return std::unexpected(id.error());
  // An absent id gets a random one.
  read.id = id->value_or(static_cast<std::int32_t>(bridge::random_u32()));

  // Every text field is type-checked in list order. Entries with a slot are stored; entries with
  // nullptr are checked and dropped.
  for (auto [key, slot] : std::initializer_list<std::pair<const char*, std::optional<std::string>*>>{
           {"channelId", nullptr}, {"title", &read.title}, {"body", &read.body}, {"largeBody", nullptr},
           {"summary", nullptr}, {"actionTypeId", nullptr}, {"group", nullptr}, {"sound", &read.sound},
           {"icon", &read.icon}, {"largeIcon", nullptr}, {"iconColor", nullptr}}) {
    auto text = optional_text(options, key);
    if (!text) return std::unexpected(text.error());
    if (slot) *slot = std::move(*text);
  }
  // A null schedule counts as absent.
  if (const Json* schedule = field(options, "schedule"); schedule && !schedule->is_null()) {
    if (auto valid = check_schedule(*schedule); !valid) return std::unexpected(valid.error());
  }
  for (const char* flag : {"groupSummary", "ongoing", "autoCancel", "silent"}) {
    if (auto valid = check_flag(options, flag); !valid) return std::unexpected(valid.error());
  }
  // Unlike schedule, a present null inboxLines or attachments is not skipped; it fails as
  // "expected a sequence".
  if (const Json* lines = field(options, "inboxLines")) {
    if (auto valid = check_text_list(*lines); !valid) return std::unexpected(valid.error());
  }
  if (const Json* attachments = field(options, "attachments")) {
    if (auto valid = check_attachments(*attachments); !valid) return std::unexpected(valid.error());
  }
  // extra must be an object when present; its contents are not checked.
  if (const Json* extra = field(options, "extra"); extra && !extra->is_object()) return expected(*extra, "a map");
  return read;
}

}  // namespace integration
