/*
 * Decides whether the opener may open a URL or path. Every deny entry of every layer is tried
 * before any allow entry. An entry matches when its glob for the target kind matches and its "app"
 * member admits the named application. read_app_constraint turns that member into an
 * AppConstraint, and app_constraint_matches applies it.
 */
#include "window/opener_scope.h"

#include "base/glob.h"

namespace opener {
namespace {

bool entry_matches(const shell::Json& entry, Target kind, std::string_view target,
                   const std::optional<std::string>& application) {
  // Non-object entries, and entries without a string pattern for this kind, never match, so a URL
  // entry is skipped for a path request.
  if (!entry.is_object()) return false;
  auto pattern = entry.find(kind == Target::url ? "url" : "path");
  if (pattern == entry.end() || !pattern->is_string()) return false;
  if (!base::glob_matches(pattern->get_ref<const std::string&>(), target)) return false;
  return app_constraint_matches(read_app_constraint(entry), application);
}

bool any_matches(const std::vector<config::Scope>& layers, std::vector<shell::Json> config::Scope::*list,
                 Target kind, std::string_view target, const std::optional<std::string>& application) {
  for (const auto& layer : layers) {
    for (const auto& entry : layer.*list) {
      if (entry_matches(entry, kind, target, application)) return true;
    }
  }
  return false;
}

}  // namespace

bool app_constraint_matches(const AppConstraint& constraint, const std::optional<std::string>& application) {
  switch (constraint.kind) {
    case AppConstraint::Kind::absent:
      return !application;
    case AppConstraint::Kind::any:
      return true;
    case AppConstraint::Kind::none:
      return false;
    case AppConstraint::Kind::named:
      return application && *application == constraint.name;
  }
  return false;
}

AppConstraint read_app_constraint(const shell::Json& entry) {
  auto app = entry.find("app");
  if (app == entry.end() || app->is_null()) return {};
  // true admits any application or none, while false admits nothing, so an entry with "app": false
  // never matches.
  if (app->is_boolean()) return {app->get<bool>() ? AppConstraint::Kind::any : AppConstraint::Kind::none, {}};
  if (app->is_string()) return {AppConstraint::Kind::named, app->get<std::string>()};
  return {AppConstraint::Kind::none, {}};
}

bool is_allowed(const std::vector<config::Scope>& layers, Target kind, std::string_view target,
                const std::optional<std::string>& application) {
  // One matching deny entry in any layer refuses, whatever the allow entries say. With no match at
  // all the answer is false.
  if (any_matches(layers, &config::Scope::deny, kind, target, application)) return false;
  return any_matches(layers, &config::Scope::allow, kind, target, application);
}

std::string refusal_text(Target kind, std::string_view target, const std::optional<std::string>& application) {
  std::string text = kind == Target::url ? "Not allowed to open url " : "Not allowed to open path ";
  text += target;
  if (application) text += " with " + *application;
  return text;
}

}  // namespace opener
