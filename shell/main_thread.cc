/*
 * Hands work to the thread that runs the GLib default main context. The main thread's identity is
 * an atomic thread id, and each posted task is moved into a heap-allocated std::function attached
 * as a one-shot GSource, which run_task calls and destroy_task frees.
 */
#include "shell/main_thread.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace shell {
namespace {

// Until mark_main_thread runs, the main thread is whichever thread ran static initialisation.
std::atomic<std::thread::id> main_thread_id{std::this_thread::get_id()};

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removes the source after one run, which triggers destroy_task.
  return G_SOURCE_REMOVE;
}

void destroy_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> task) {
  // An idle source of default priority keeps posting order; the destroy-notify frees the closure
  // even when the source never dispatches.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, new std::function<void()>(std::move(task)), destroy_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // Negative delays are clamped to 0 ms before the cast to guint.
  GSource* source = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, delay.count())));
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, new std::function<void()>(std::move(task)), destroy_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void run_on_main(std::function<void()> task) {
  // Runs inline and synchronously here, so such a task may run before tasks posted earlier that
  // are still queued.
  if (on_main_thread()) {
    task();
  } else {
    post_to_main(std::move(task));
  }
}

}  // namespace shell
