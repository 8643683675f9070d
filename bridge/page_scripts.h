#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace bridge {

// The sender script with the invoke key, the platform name and the channel-fetch key built in.
[[nodiscard]] std::string render_sender_script(std::string_view key);

// Every script a web view receives before the window's own, in order: the flag and internal
// object, the sender, the metadata, the bridge initialisation, the facilities' scripts and the
// page API bundle.
[[nodiscard]] std::vector<std::string> page_scripts(shell::App& app, const std::string& webview_label);

}  // namespace bridge
