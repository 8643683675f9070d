#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace bridge {

// The page's window operations, carried out on the main thread one after another in the order
// they arrived. A step calls its `finish` when it is done, which may be later: an action that the
// window manager carries out asynchronously is done once the window shows its effect, so that a
// query after it sees the new state.
class WindowOperations {
 public:
  using Finish = std::function<void()>;
  using Step = std::function<void(Finish)>;

  // Any thread.
  void enqueue(Step step);

 private:
  void run_next();

  std::mutex mutex_;
  std::deque<Step> pending_;
  bool running_ = false;
};

// Calls `done(true)` as soon as the condition holds, or `done(false)` once the time is up; looks
// again every few milliseconds while the event loop runs. Main thread.
void await_condition(std::function<bool()> condition, std::chrono::milliseconds limit,
                     std::function<void(bool)> done);

}  // namespace bridge
