#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/access_tables.h"
#include "config/call_origin.h"

namespace config {

// The bridge's channel-fetch command; every page may call it without a grant.
inline constexpr std::string_view channel_fetch_command_key = "plugin:__CANOPY_CHANNEL__|fetch";

// The grants under which `command_key` may be called from this window / web view and origin;
// null when there are none (never an empty list). A denied key has no grants.
[[nodiscard]] std::optional<Grants> find_grants(const AccessTables& tables, std::string_view command_key,
                                                std::string_view window_label,
                                                std::optional<std::string_view> webview_label,
                                                const CallOrigin& origin);

// The global scope of a permission group ("opener"), or null when it has none.
[[nodiscard]] std::optional<Scope> global_scope(const AccessTables& tables, std::string_view group_key);

// The access gate for one call. On success: the grants that travel with the call (empty for the
// channel-fetch command and for program commands, which need none). On refusal: the error text
// "Command <key> not allowed by ACL", with the key exactly as sent.
[[nodiscard]] base::Result<Grants> check_access(const AccessTables& tables, std::string_view command_key,
                                                std::string_view window_label,
                                                std::optional<std::string_view> webview_label,
                                                const CallOrigin& origin);

}  // namespace config
