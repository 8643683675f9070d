#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace shell {
class App;
}

namespace bridge {

// Scripts waiting to be evaluated in web views (event deliveries, channel messages). Any thread
// may schedule; the main thread evaluates them in scheduling order, consecutive scripts for the
// same web view in one evaluation.
class ScriptQueue {
 public:
  void schedule(shell::App& app, std::string webview_label, std::string script);

 private:
  void drain(shell::App& app);

  std::mutex mutex_;
  std::deque<std::pair<std::string, std::string>> pending_;
  bool drain_posted_ = false;
};

// Schedules through the application's bridge state.
void schedule_script(shell::App& app, std::string webview_label, std::string script);

}  // namespace bridge
