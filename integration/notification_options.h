#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "shell/json.h"

namespace integration {

// The notify command's "options", read with every type rule of the record. Only what the desktop
// shows is kept; the other fields are checked and dropped.
struct NotificationOptions {
  std::int32_t id = 0;  // drawn at random when absent
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> sound;
  std::optional<std::string> icon;
};

[[nodiscard]] base::Result<NotificationOptions> read_notification_options(const shell::Json& options);

// A schedule object: exactly one of "at", "interval" and "every".
[[nodiscard]] base::Result<void> check_schedule(const shell::Json& schedule);

}  // namespace integration
