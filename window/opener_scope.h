#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/access_tables.h"

namespace opener {

// With which application a scope entry lets a match open: the entry's "app" member.
struct AppConstraint {
  enum class Kind { absent, any, none, named };  // no "app"; true; false; a name
  Kind kind = Kind::absent;
  std::string name;
};

// Whether a constraint admits a request that names `application` (or none).
[[nodiscard]] bool app_constraint_matches(const AppConstraint& constraint,
                                          const std::optional<std::string>& application);

// Reads an entry's "app" member; a member of any other type admits nothing.
[[nodiscard]] AppConstraint read_app_constraint(const shell::Json& entry);

enum class Target { url, path };

// The scope check of the opener: deny entries of every layer first, then allow entries. An entry
// matches when its "url" (or "path") glob matches the whole target and its application constraint
// admits the request; URL entries never match a path, nor path entries a URL.
[[nodiscard]] bool is_allowed(const std::vector<config::Scope>& layers, Target kind, std::string_view target,
                              const std::optional<std::string>& application);

// "Not allowed to open url <url>" (or path), with " with <application>" when one was named.
[[nodiscard]] std::string refusal_text(Target kind, std::string_view target,
                                       const std::optional<std::string>& application);

}  // namespace opener
