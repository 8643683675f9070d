#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json_reader.h"
#include "shell/call.h"

namespace bridge {

// "invalid args `key` for command `command`: reason".
[[nodiscard]] std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
// The text for a command argument without a name that is not optional.
[[nodiscard]] std::string unnamed_argument_text(std::string_view command);

// A JSON list of texts, for Args::required_with (for example a list of paths).
[[nodiscard]] base::Result<std::vector<std::string>> read_text_list(const shell::Json& value);

// Reads a command's named arguments from its JSON body, failing with the bridge's invalid-args
// texts. For example:
//   bridge::Args args(call);
//   auto rid = args.required<std::uint32_t>("rid");
//   if (!rid) return call.respond(shell::answer_error(rid.error().message));
class Args {
 public:
  explicit Args(const shell::Invocation& call) : call_(call) {}

  // T as base::read_value accepts (std::string, bool, integers, double, shell::Json).
  template <class T>
  [[nodiscard]] base::Result<T> required(std::string_view key) const {
    return required_with<T>(key, [](const shell::Json& value) { return base::read_value<T>(value); });
  }

  // An absent key or null reads as nullopt.
  template <class T>
  [[nodiscard]] base::Result<std::optional<T>> optional(std::string_view key) const {
    return optional_with<T>(key, [](const shell::Json& value) { return base::read_value<T>(value); });
  }

  // With a type's own reading rule; its error text becomes the reason.
  template <class T>
  [[nodiscard]] base::Result<T> required_with(std::string_view key,
                                              const std::function<base::Result<T>(const shell::Json&)>& read) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(value.error());
    if (!*value) return fail(key, "command " + call_.command + " missing required key " + std::string(key));
    auto read_value = read(**value);
    if (!read_value) return fail(key, read_value.error().message);
    return read_value;
  }

  template <class T>
  [[nodiscard]] base::Result<std::optional<T>> optional_with(
      std::string_view key, const std::function<base::Result<T>(const shell::Json&)>& read) const {
    auto value = lookup(key);
    if (!value) return std::unexpected(value.error());
    if (!*value || (*value)->is_null()) return std::optional<T>();
    auto read_value = read(**value);
    if (!read_value) return fail(key, read_value.error().message);
    return std::optional<T>(std::move(*read_value));
  }

 private:
  // The value under the key, null when absent; fails for a raw body.
  [[nodiscard]] base::Result<const shell::Json*> lookup(std::string_view key) const;
  [[nodiscard]] std::unexpected<base::Error> fail(std::string_view key, std::string_view reason) const;

  const shell::Invocation& call_;
};

}  // namespace bridge
