#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "base/error.h"
#include "shell/backend.h"
#include "shell/call.h"
#include "shell/facility.h"
#include "shell/menu_model.h"
#include "shell/records.h"

namespace shell {

class App;

// A handle to a window that any thread may hold. Operations are carried out on the main thread
// in the order they were asked for; queries must be made on the main thread.
class Window {
 public:
  explicit Window(std::shared_ptr<WindowImpl> impl) : impl_(std::move(impl)) {}
  [[nodiscard]] const std::string& label() const { return impl_->label(); }

  void show() const;
  void hide() const;
  void focus() const;
  void minimize() const;
  void unminimize() const;
  void maximize() const;
  void unmaximize() const;
  void request_close() const;
  void evaluate_script(std::string script) const;

  // Main thread only.
  [[nodiscard]] WindowImpl& on_main() const { return *impl_; }

 private:
  void post(void (WindowImpl::*operation)()) const;
  std::shared_ptr<WindowImpl> impl_;
};

// The program's command table: handles a call and returns true, or returns false for an unknown
// command without answering.
using CommandTable = std::function<bool(App&, Invocation&)>;
using WindowEventHandler = std::function<void(App&, const WindowEvent&)>;
using SetupHook = std::function<base::Result<void>(App&)>;
// Fills a web view's set-up (scripts, schemes, message ports) before the window is made.
using WebViewPreparer = std::function<void(App&, WebViewSetup&)>;

class App {
 public:
  App(AppContext context, std::unique_ptr<Backend> backend);
  ~App();

  [[nodiscard]] const AppContext& context() const { return context_; }
  [[nodiscard]] const Menu& menu() const { return menu_; }
  [[nodiscard]] Backend& backend() { return *backend_; }

  template <class T>
  [[nodiscard]] std::shared_ptr<T> state() const {
    auto found = state_.find(std::type_index(typeid(T)));
    return found == state_.end() ? nullptr : std::static_pointer_cast<T>(found->second);
  }

  // Any thread.
  [[nodiscard]] std::optional<Window> window(std::string_view label) const;
  [[nodiscard]] std::vector<std::string> window_labels() const;
  // Asks the loop to end with this code after the exit event has reached the facilities.
  void request_exit(int code);
  // Runs after the exit event, before the process ends (for example a relaunch).
  void add_exit_action(std::function<void()> action);
  [[nodiscard]] bool exiting() const;
  // Raises the "opened" run event with these URLs on the main thread, in the order asked.
  void open_urls(std::vector<std::string> urls);

  // Main thread.
  [[nodiscard]] base::Result<Window> create_window(WindowOptions options);
  [[nodiscard]] base::Result<void> create_tray(TrayOptions options);
  void activate();

  [[nodiscard]] Facility* facility(std::string_view name) const;
  [[nodiscard]] const std::vector<std::unique_ptr<Facility>>& facilities() const { return facilities_; }
  // Hands a call to the program's command table; false when the command is unknown there.
  bool dispatch_program_command(Invocation& call);

  // Called by the backend on the main thread.
  void emit_window_event(const WindowEvent& event);
  void emit_run_event(const RunEvent& event);

  // Enters the event loop; returns the exit code once the loop has ended.
  int run();

 private:
  friend class Builder;
  void finish_exit(int code);

  AppContext context_;
  std::unique_ptr<Backend> backend_;
  Menu menu_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  CommandTable commands_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  std::vector<WindowEventHandler> window_listeners_;  // in registration order
  std::vector<WebViewPreparer> preparers_;
  SetupHook setup_;

  mutable std::mutex mutex_;  // guards windows_, exit_actions_, exiting_
  std::map<std::string, std::shared_ptr<WindowImpl>, std::less<>> windows_;
  std::vector<std::function<void()>> exit_actions_;
  bool exiting_ = false;
};

class Builder {
 public:
  explicit Builder(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    state_[std::type_index(typeid(T))] = std::const_pointer_cast<std::remove_const_t<T>>(std::move(value));
    return *this;
  }
  Builder& commands(CommandTable table);
  Builder& facility(std::unique_ptr<Facility> facility);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& setup(SetupHook hook);
  Builder& prepare_webviews(WebViewPreparer preparer);
  Builder& default_menu(bool enabled);

  // Lets the facilities do what must come before the platform, creates the event loop, installs
  // the menu bar and initialises the facilities in registration order.
  [[nodiscard]] base::Result<std::unique_ptr<App>> build(AppContext context);

 private:
  std::unique_ptr<Backend> backend_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  CommandTable commands_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  // Window-event listeners in registration order: facilities and handlers interleaved.
  std::vector<std::variant<std::size_t, WindowEventHandler>> window_listeners_;
  std::vector<WebViewPreparer> preparers_;
  SetupHook setup_;
  bool default_menu_ = true;
};

}  // namespace shell
