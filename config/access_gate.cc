/*
 * Decides whether a call may go ahead by reading AccessTables under their lock. A grant fits when
 * its origin rule matches the caller and when the web-view label or the window label matches one
 * of its patterns. check_access looks up grants only for facility commands, for every command once
 * a program manifest exists, and for foreign pages.
 */
#include "config/access_gate.h"

#include <algorithm>
#include <mutex>

namespace config {
namespace {

bool any_matches(const std::vector<base::Glob>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const base::Glob& pattern) { return pattern.matches(label); });
}

bool origin_fits(const Grant& grant, const CallOrigin& origin) {
  if (!grant.foreign_url_pattern) return origin.is_own();
  // A grant with a foreign pattern never fits the program's own pages, and one without a pattern
  // never fits a foreign page.
  return !origin.is_own() && grant.foreign_url_pattern->matches(origin.url.href());
}

bool place_fits(const Grant& grant, std::string_view window_label, std::optional<std::string_view> webview_label) {
  // Either label is enough: a matching web-view label makes the window patterns irrelevant.
  return (webview_label && any_matches(grant.webview_patterns, *webview_label)) ||
         any_matches(grant.window_patterns, window_label);
}

// Callers hold the tables' lock.
std::optional<Grants> find_grants_locked(const AccessTables& tables, std::string_view command_key,
                                         std::string_view window_label,
                                         std::optional<std::string_view> webview_label, const CallOrigin& origin) {
  // Deny wins over allow: a key present in both tables has no grants.
  if (tables.denied.contains(command_key)) return std::nullopt;
  auto found = tables.allowed.find(command_key);
  if (found == tables.allowed.end()) return std::nullopt;
  Grants fitting;
  for (const Grant& grant : found->second) {
    if (origin_fits(grant, origin) && place_fits(grant, window_label, webview_label)) fitting.push_back(grant);
  }
  if (fitting.empty()) return std::nullopt;
  return fitting;
}

bool is_facility_command(std::string_view command_key) { return command_key.starts_with("plugin:"); }

}  // namespace

std::optional<Grants> find_grants(const AccessTables& tables, std::string_view command_key,
                                  std::string_view window_label, std::optional<std::string_view> webview_label,
                                  const CallOrigin& origin) {
  std::lock_guard lock(tables.lock.mutex());
  return find_grants_locked(tables, command_key, window_label, webview_label, origin);
}

std::optional<Scope> global_scope(const AccessTables& tables, std::string_view group_key) {
  std::lock_guard lock(tables.lock.mutex());
  auto found = tables.global_scopes.find(group_key);
  if (found == tables.global_scopes.end()) return std::nullopt;
  return found->second;
}

base::Result<Grants> check_access(const AccessTables& tables, std::string_view command_key,
                                  std::string_view window_label, std::optional<std::string_view> webview_label,
                                  const CallOrigin& origin) {
  std::lock_guard lock(tables.lock.mutex());
  // For example, a bare program command from an own page passes with no grants while
  // has_program_manifest is false. The same command from a foreign page, or "plugin:window|close"
  // from any page, must find a fitting grant.
  bool needs_grant = is_facility_command(command_key) || tables.has_program_manifest || !origin.is_own();
  if (!needs_grant) return Grants{};
  if (auto grants = find_grants_locked(tables, command_key, window_label, webview_label, origin)) {
    return std::move(*grants);
  }
  // The channel-fetch key passes with no grants whenever no grant fits, whatever the denied table
  // holds.
  if (command_key == channel_fetch_command_key) return Grants{};
  return base::fail("Command " + std::string(command_key) + " not allowed by ACL");
}

}  // namespace config
