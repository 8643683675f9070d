#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

// Small readers for the updater's JSON records, with the reader's usual wording.
namespace update::json_fields {

[[nodiscard]] std::string type_name(const nlohmann::json& value);

// The key's value; absent keys are "missing field `key`".
[[nodiscard]] base::Result<const nlohmann::json*> required(const nlohmann::json& object,
                                                           std::string_view key);

// The key's value, or empty when absent or null.
[[nodiscard]] const nlohmann::json* optional(const nlohmann::json& object, std::string_view key);

[[nodiscard]] base::Result<std::string> as_string(const nlohmann::json& value);
[[nodiscard]] base::Result<bool> as_bool(const nlohmann::json& value);

[[nodiscard]] base::Result<void> expect_object(const nlohmann::json& value, std::string_view what);

}  // namespace update::json_fields
