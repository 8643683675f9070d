#pragma once

#include <optional>
#include <string>

#include "shell/records.h"

namespace shell {

// A desktop notification as the platform shows it.
struct NotificationRequest {
  std::string app_name;
  std::string summary;
  std::string body;  // plain text; the backend escapes it where the server reads markup
  std::string desktop_entry;
  std::optional<std::string> sound_name;  // a sound-theme name; none: silent
  Icon icon;
};

}  // namespace shell
