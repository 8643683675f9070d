#pragma once

#include <chrono>
#include <functional>

namespace shell {

// Records the calling thread as the one that runs the event loop.
void mark_main_thread();
[[nodiscard]] bool on_main_thread();

// The one primitive that hands work to the main thread. Tasks run in the order posted; a task
// that never runs (the loop is gone) is still destroyed.
void post_to_main(std::function<void()> task);

// Posts the task to run on the main thread once the delay has passed.
void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task);

// Runs the task now when already on the main thread, otherwise posts it.
void run_on_main(std::function<void()> task);

}  // namespace shell
