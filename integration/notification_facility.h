#pragma once

#include <memory>

#include "integration/notification_options.h"
#include "shell/facility.h"
#include "shell/notification.h"
#include "shell/records.h"

namespace integration {

// The sound name the page gives for the default sound.
inline constexpr const char* default_sound_name = "NSUserNotificationDefaultSoundName";
// What the desktop's sound theme calls it.
inline constexpr const char* desktop_default_sound = "message-new-instant";

// What the desktop is asked to show: the title (or the product name), the body (or nothing),
// the sound, attributed to the application.
[[nodiscard]] shell::NotificationRequest notification_request(const shell::AppContext& context,
                                                              const NotificationOptions& options);

// The "notification" facility: the page's `Notification` replaced by a shim, and the notify,
// request_permission and is_permission_granted commands. A notification is handed to the
// desktop on a worker; the page is answered before it shows.
[[nodiscard]] std::unique_ptr<shell::Facility> make_notification_facility();

}  // namespace integration
