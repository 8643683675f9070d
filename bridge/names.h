/*
 * Fixes the header names, keys, scheme names and global object name that this bridge and the
 * page-side script must spell identically, so changing one here without the page side breaks their
 * exchange.
 */
#pragma once

#include <string_view>

namespace bridge {

// Names the page-side library fixes.
inline constexpr std::string_view callback_header = "Canopy-Callback";
inline constexpr std::string_view error_header = "Canopy-Error";
inline constexpr std::string_view invoke_key_header = "Canopy-Invoke-Key";
inline constexpr std::string_view response_header = "Canopy-Response";
inline constexpr std::string_view channel_id_header = "Canopy-Channel-Id";
inline constexpr std::string_view invoke_key_field = "__CANOPY_INVOKE_KEY__";

inline constexpr std::string_view ipc_scheme = "ipc";
inline constexpr std::string_view ipc_port = "ipc";
inline constexpr std::string_view local_content_scheme = "canopy";

inline constexpr std::string_view channel_group = "__CANOPY_CHANNEL__";
// The channel group's fetch command; render_sender_script builds it into the sender script.
inline constexpr std::string_view channel_fetch_key = "plugin:__CANOPY_CHANNEL__|fetch";
inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

// This is also the target that resolve_directory passes to base_directory, so it selects the Linux
// folder table.
inline constexpr std::string_view platform_name = "linux";
inline constexpr std::string_view pattern_name = "brownfield";

// The internal bridge object every page receives.
inline constexpr std::string_view internals_object = "window.__CANOPY_INTERNALS__";

}  // namespace bridge
