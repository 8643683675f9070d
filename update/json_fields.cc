/*
 * Thin wrappers over nlohmann::json lookups that turn missing keys and wrong types into base
 * errors, worded through base::describe_json_value and base::read_value.
 */
#include "update/json_fields.h"

#include "base/json_reader.h"

namespace update::json_fields {

std::string type_name(const nlohmann::json& value) { return base::describe_json_value(value); }

base::Result<const nlohmann::json*> required(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end()) return base::fail("missing field `" + std::string(key) + "`");
  return &*it;
}

// Null counts as absent here, whereas required treats a null value as present and leaves it to
// as_string or as_bool to reject the type.
const nlohmann::json* optional(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

base::Result<std::string> as_string(const nlohmann::json& value) {
  return base::read_value<std::string>(value);
}

base::Result<bool> as_bool(const nlohmann::json& value) { return base::read_value<bool>(value); }

base::Result<void> expect_object(const nlohmann::json& value, std::string_view what) {
  if (!value.is_object()) {
    return base::fail("invalid type: " + type_name(value) + ", expected " + std::string(what));
  }
  return {};
}

}  // namespace update::json_fields
