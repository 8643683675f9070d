#pragma once

#include <functional>

namespace shell {

// The async run time: detached tasks on worker threads. A task may hold its worker as long as it
// likes (a listening loop, a download); the pool starts another worker when none is idle.
void spawn(std::function<void()> task);

// Number of worker threads started so far (for diagnostics and tests).
[[nodiscard]] int runtime_worker_count();

}  // namespace shell
