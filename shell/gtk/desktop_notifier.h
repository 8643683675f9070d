#pragma once

// Notifications through org.freedesktop.Notifications on the session bus.

#include <memory>

#include "shell/notification.h"

namespace shell::gtk {

class DesktopNotifier {
 public:
  DesktopNotifier();
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Any thread; blocks until the server has answered (or a few seconds have passed). A click on
  // the notification closes it.
  void deliver(const NotificationRequest& request);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace shell::gtk
