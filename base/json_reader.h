#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace base {

// Strict JSON (RFC 8259): one value, nothing after it but whitespace, no
// comments, valid UTF-8, no key given twice in an object, nesting at most
// max_json_depth deep. Errors read "<description> at line L column C".
inline constexpr std::size_t max_json_depth = 128;
[[nodiscard]] Result<nlohmann::json> parse_json_strict(std::string_view text);

// Typed reading with messages such as "missing field `version`",
// "invalid type: integer `5`, expected a string" and
// "invalid value: integer `-1`, expected u32".
// T is one of std::string, bool, std::uint32_t, std::int32_t, std::uint64_t,
// std::int64_t, double or nlohmann::json (any value, taken as is).
template <class T>
[[nodiscard]] Result<T> read_value(const nlohmann::json& value);

// `object` must be a JSON object holding `key`.
template <class T>
[[nodiscard]] Result<T> read_field(const nlohmann::json& object, std::string_view key);

// An absent key or a null value reads as nullopt.
template <class T>
[[nodiscard]] Result<std::optional<T>> read_optional_field(const nlohmann::json& object,
                                                           std::string_view key);

// How a value is named in type errors: "integer `5`", "string \"x\"", "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace base
