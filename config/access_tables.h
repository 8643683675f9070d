#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/glob.h"
#include "shell/json.h"

namespace config {

// One grant of the resolved command table: which pages, in which windows or web views, may call
// the command.
struct Grant {
  // Null: the program's own pages. Otherwise a foreign page whose URL matches this pattern.
  std::optional<base::Glob> foreign_url_pattern;
  std::vector<base::Glob> window_patterns;   // window labels the grant applies to
  std::vector<base::Glob> webview_patterns;  // web-view labels the grant applies to
  std::optional<std::size_t> scope_id;       // index into AccessTables::command_scopes
};

using Grants = std::vector<Grant>;

// Command key ("plugin:group|command", or a program command's bare name) -> its grants.
using GrantTable = std::map<std::string, Grants, std::less<>>;

// Allow and deny lists of scope entries (JSON objects, e.g. {"url": "https://*"}).
struct Scope {
  std::vector<shell::Json> allow;
  std::vector<shell::Json> deny;
};

// Guards the access tables as a whole. Copying or moving the tables gives the copy its own,
// unlocked mutex.
class AccessLock {
 public:
  AccessLock() = default;
  AccessLock(const AccessLock&) {}
  AccessLock& operator=(const AccessLock&) { return *this; }

  std::mutex& mutex() const { return mutex_; }

 private:
  mutable std::mutex mutex_;
};

// The permission manifests reduced to what the gate consults: the resolved command table, the
// denied table and the scopes. Built once at start-up and never changed afterwards.
struct AccessTables {
  GrantTable allowed;
  GrantTable denied;
  std::vector<Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;  // group key -> scope
  // The program declares no permissions for its own commands; while it does not, they are
  // allowed from the program's own pages without a grant.
  bool has_program_manifest = false;
  AccessLock lock;
};

// The label of the one window whose pages hold grants.
inline constexpr std::string_view main_window_label = "main";

// The program's permission tables: 127 facility commands for own pages of the "main" window,
// nothing denied, and the opener's global URL scope.
[[nodiscard]] AccessTables make_access_tables();

}  // namespace config
