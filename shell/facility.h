#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "shell/call.h"
#include "shell/records.h"

namespace shell {

class App;

// A named facility: initialised when the application is built, in registration order; sees run
// and window events; answers the page commands of its group; may add page scripts.
class Facility {
 public:
  virtual ~Facility() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  [[nodiscard]] virtual base::Result<void> initialise(App&) { return {}; }
  // Runs before the platform is prepared (no display, no web engine yet), in registration order:
  // for work that may end the process before any of that is paid for.
  [[nodiscard]] virtual base::Result<void> initialise_before_platform(App&) { return {}; }
  virtual void on_run_event(App&, const RunEvent&) {}
  virtual void on_window_event(App&, const WindowEvent&) {}
  virtual void on_window_created(App&, const std::string& /*label*/) {}
  // Scripts every page receives from this facility.
  [[nodiscard]] virtual std::vector<std::string> page_scripts() const { return {}; }
  // Handles a command of this facility's group. Returns false when the command is unknown, in
  // which case the invocation has not been answered.
  virtual bool handle(App&, Invocation&) { return false; }
};

}  // namespace shell
