/*
 * Collects (web view label, script) pairs from any thread and posts a single drain to the main
 * thread for however many arrive before it takes them. The drain swaps out the whole batch and
 * evaluates each run of scripts for the same label together.
 */
#include "bridge/script_queue.h"

#include "bridge/bridge_state.h"
#include "shell/app.h"
#include "shell/main_thread.h"

namespace bridge {

void ScriptQueue::schedule(shell::App& app, std::string webview_label, std::string script) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    pending_.emplace_back(std::move(webview_label), std::move(script));
    if (!drain_posted_) post = drain_posted_ = true;
  }
  if (post) shell::post_to_main([this, &app] { drain(app); });
}

void ScriptQueue::drain(shell::App& app) {
  std::deque<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    drain_posted_ = false;
  }
  for (std::size_t first = 0; first < batch.size();) {
    const std::string& label = batch[first].first;
    // Labels a, a, b, a give three evaluations: two wrapped scripts for a, then b alone, then a
    // alone.
    std::size_t end = first + 1;
    while (end < batch.size() && batch[end].first == label) ++end;
    std::string script;
    if (end - first == 1) {
      script = std::move(batch[first].second);
    } else {
      // One failing script must not stop the ones after it.
      for (std::size_t i = first; i < end; ++i) {
        script.append("try{").append(batch[i].second).append("\n}catch(e){console.error(e)}\n");
      }
    }
    // Scripts for a label with no window are dropped.
    if (auto window = app.window(label)) (void)window->on_main().webview().evaluate_script(script);
    first = end;
  }
}

void schedule_script(shell::App& app, std::string webview_label, std::string script) {
  bridge_state(app).scripts.schedule(app, std::move(webview_label), std::move(script));
}

}  // namespace bridge
