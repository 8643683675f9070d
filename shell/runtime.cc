/*
 * Runs detached tasks on a pool of worker threads that grows on demand and never shrinks. Each
 * worker loops forever, taking tasks from a shared queue under one mutex.
 */
#include "shell/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace shell {
namespace {

class WorkerPool {
 public:
  void spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // The task just pushed is counted in the queue. A new thread starts when there are fewer idle
    // workers than queued tasks. With 1 idle worker and 2 queued tasks, a thread is added; with 2
    // idle workers and 1 task, one sleeper is woken.
    if (idle_ < static_cast<int>(queue_.size())) {
      ++workers_;
      std::thread([this] { work(); }).detach();
    } else {
      ready_.notify_one();
    }
  }

  int workers() {
    std::lock_guard lock(mutex_);
    return workers_;
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // The idle count covers the wait, so spawn can see which sleepers can still take work.
      ++idle_;
      ready_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      // Destroys the task's captures before the mutex is retaken, so their destructors run
      // unlocked.
      task = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  int idle_ = 0;
  int workers_ = 0;
};

WorkerPool& pool() {
  // Never destroyed: detached workers may still wait on it while the process ends.
  static auto* instance = new WorkerPool;
  return *instance;
}

}  // namespace

void spawn(std::function<void()> task) { pool().spawn(std::move(task)); }

int runtime_worker_count() { return pool().workers(); }

}  // namespace shell
