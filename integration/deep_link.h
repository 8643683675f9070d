#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/facility.h"
#include "shell/records.h"

namespace integration {

// The URL schemes the program claims on the desktop: the deep-link settings'
// "desktop"."schemes", lower case.
[[nodiscard]] std::vector<std::string> claimed_schemes(const shell::AppContext& context);

// The links among a command line's arguments (the program path first, skipped): each argument
// whose scheme is a claimed one, parsed as a URL and normalised; one that does not parse is
// dropped. Nothing when no argument names a claimed scheme (file paths, flags, a plain launch).
[[nodiscard]] std::optional<std::vector<std::string>> opened_urls(const std::vector<std::string>& command_line,
                                                                  const std::vector<std::string>& schemes);

// The "deep-link" facility: the links this launch was started with become one "opened" run
// event once the loop is ready; each "opened" run event is published as "deep-link://new-url"
// to everyone and then becomes the current deep link, which the page reads with get_current.
[[nodiscard]] std::unique_ptr<shell::Facility> make_deep_link_facility();

// The program's deep-link handler: re-publishes every "deep-link://new-url" addressed to everyone
// or to the application as "deep-link", its payload's JSON text as a string.
void subscribe_deep_link_handler(shell::App& app);

}  // namespace integration
