/*
 * Runs window steps one at a time on the main thread. enqueue appends under the mutex and posts
 * run_next only when no run is active; run_next pops the front step and gives it a finish callback
 * that posts the next run_next. running_ stays true until run_next finds the queue empty.
 * await_condition rechecks its condition through delayed main-thread posts until it holds or the
 * deadline passes.
 */
#include "bridge/window_operations.h"

#include <memory>

#include "shell/main_thread.h"

namespace bridge {

void WindowOperations::enqueue(Step step) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(step));
    if (running_) return;
    running_ = true;
  }
  shell::post_to_main([this] { run_next(); });
}

void WindowOperations::run_next() {
  Step step;
  {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) {
      running_ = false;
      return;
    }
    step = std::move(pending_.front());
    pending_.pop_front();
  }
  auto finished = std::make_shared<bool>(false);
  step([this, finished] {
    // A second call to finish is ignored, so a step never starts two successors.
    if (*finished) return;
    *finished = true;
    // The next step starts from the loop, never inside the one that just finished.
    shell::post_to_main([this] { run_next(); });
  });
}

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(10);

void poll(std::function<bool()> condition, std::chrono::steady_clock::time_point deadline,
          std::function<void(bool)> done) {
  if (condition()) return done(true);
  if (std::chrono::steady_clock::now() >= deadline) return done(false);
  shell::post_to_main_after(poll_interval, [condition = std::move(condition), deadline, done = std::move(done)] {
    poll(condition, deadline, done);
  });
}

}  // namespace

void await_condition(std::function<bool()> condition, std::chrono::milliseconds limit,
                     std::function<void(bool)> done) {
  poll(std::move(condition), std::chrono::steady_clock::now() + limit, std::move(done));
}

}  // namespace bridge
