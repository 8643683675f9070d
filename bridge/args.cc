/*
 * Builds the bridge's invalid-args texts and the JSON lookup behind Args. lookup separates a body
 * of the wrong kind, which fails, from an absent key, which yields a null pointer. The header's
 * templates turn that null pointer into a missing-key error or into nullopt. fail wraps every
 * reason with the key and the command name.
 */
#include "bridge/args.h"

namespace bridge {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

std::string unnamed_argument_text(std::string_view command) {
  return "command " + std::string(command) + " has an argument with no name with a non-optional value";
}

base::Result<std::vector<std::string>> read_text_list(const shell::Json& value) {
  // Any element that is not a string fails the whole list with that element's error; no partial
  // list is returned.
  if (!value.is_array()) return base::fail("invalid type: " + base::describe_json_value(value) + ", expected a sequence");
  std::vector<std::string> texts;
  for (const auto& element : value) {
    auto text = base::read_value<std::string>(element);
    if (!text) return std::unexpected(text.error());
    texts.push_back(std::move(*text));
  }
  return texts;
}

base::Result<const shell::Json*> Args::lookup(std::string_view key) const {
  const auto* json = std::get_if<shell::Json>(&call_.body);
  if (!json) {
    return fail(key, "command " + call_.command + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  // A JSON body that is not an object has no keys, so every key reads as absent here instead of
  // failing.
  if (!json->is_object()) return static_cast<const shell::Json*>(nullptr);
  auto found = json->find(key);
  if (found == json->end()) return static_cast<const shell::Json*>(nullptr);
  return &*found;
}

std::unexpected<base::Error> Args::fail(std::string_view key, std::string_view reason) const {
  return base::fail(invalid_args_text(key, call_.command, reason));
}

}  // namespace bridge
