/*
 * Implements App, the window registry and event hub, and Builder, which assembles it. Window
 * handles send every operation to the main thread and hold a shared_ptr to their WindowImpl. App
 * guards its window map, exit flag and exit actions with one mutex, and fans run and window events
 * out to facilities and listeners. build moves the parts into the App and turns facility indices
 * into window listeners. It then initialises in a fixed order: facilities before the platform,
 * then the backend, then the optional default menu, then facilities again.
 */
#include "shell/app.h"

#include <cstdio>

#include "shell/main_thread.h"

namespace shell {

void Window::post(void (WindowImpl::*operation)()) const {
  // The captured shared_ptr keeps the WindowImpl alive until the posted call has run, even if the
  // window is removed first.
  run_on_main([impl = impl_, operation] { ((*impl).*operation)(); });
}

void Window::show() const { post(&WindowImpl::show); }
void Window::hide() const { post(&WindowImpl::hide); }
void Window::focus() const { post(&WindowImpl::focus); }
void Window::minimize() const { post(&WindowImpl::minimize); }
void Window::unminimize() const { post(&WindowImpl::unminimize); }
void Window::maximize() const { post(&WindowImpl::maximize); }
void Window::unmaximize() const { post(&WindowImpl::unmaximize); }
void Window::request_close() const { post(&WindowImpl::request_close); }

void Window::evaluate_script(std::string script) const {
  run_on_main([impl = impl_, script = std::move(script)] { impl->webview().evaluate_script(script); });
}

App::App(AppContext context, std::unique_ptr<Backend> backend)
    : context_(std::move(context)), backend_(std::move(backend)) {}

App::~App() = default;

std::optional<Window> App::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  // The lock covers only the lookup; the returned handle shares ownership of the WindowImpl.
  return Window(found->second);
}

std::vector<std::string> App::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

bool App::exiting() const {
  std::lock_guard lock(mutex_);
  return exiting_;
}

void App::add_exit_action(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  exit_actions_.push_back(std::move(action));
}

void App::request_exit(int code) {
  // The exiting_ flag is tested and set under the lock on the main thread, so only the first
  // request runs finish_exit.
  post_to_main([this, code] {
    {
      std::lock_guard lock(mutex_);
      if (exiting_) return;
      exiting_ = true;
    }
    finish_exit(code);
  });
}

void App::finish_exit(int code) {
  emit_run_event({RunEvent::Kind::exit_requested, code, {}});
  emit_run_event({RunEvent::Kind::exit, code, {}});
  // Actions are swapped out under the lock and run unlocked, so an action may call locking methods
  // such as add_exit_action. An action added at this point is not run.
  std::vector<std::function<void()>> actions;
  {
    std::lock_guard lock(mutex_);
    actions.swap(exit_actions_);
  }
  for (auto& action : actions) action();
  backend_->quit_loop(code);
}

void App::open_urls(std::vector<std::string> urls) {
  // mutable lets the captured urls be moved into the event.
  post_to_main([this, urls = std::move(urls)]() mutable {
    RunEvent event{RunEvent::Kind::opened, 0, std::move(urls)};
    emit_run_event(event);
  });
}

base::Result<Window> App::create_window(WindowOptions options) {
  {
    // The label is checked under the lock, and the lock is released while the backend creates the
    // window.
    std::lock_guard lock(mutex_);
    if (windows_.contains(options.label)) {
      return base::fail("a window with label `" + options.label + "` already exists");
    }
  }
  WebViewSetup setup{options.label, {}, {}, {}};
  // Scripts from preparers come before the window's own scripts in setup.scripts.
  for (auto& prepare : preparers_) prepare(*this, setup);
  for (const auto& script : options.scripts) setup.scripts.push_back(script);

  auto created = backend_->create_window(options, std::move(setup));
  if (!created) return std::unexpected(created.error());
  std::shared_ptr<WindowImpl> impl = std::move(*created);
  {
    std::lock_guard lock(mutex_);
    windows_.emplace(options.label, impl);
  }
  for (auto& facility : facilities_) facility->on_window_created(*this, options.label);
  return Window(impl);
}

base::Result<void> App::create_tray(TrayOptions options) { return backend_->create_tray(std::move(options)); }

void App::activate() { backend_->activate_app(); }

Facility* App::facility(std::string_view name) const {
  for (const auto& facility : facilities_) {
    if (facility->name() == name) return facility.get();
  }
  return nullptr;
}

bool App::dispatch_program_command(Invocation& call) { return commands_ && commands_(*this, call); }

void App::emit_window_event(const WindowEvent& event) {
  for (auto& listener : window_listeners_) listener(*this, event);
  // All listeners run first, so any of them can set close_prevented before the window is
  // destroyed.
  if (event.kind == WindowEvent::Kind::close_requested && !*event.close_prevented) {
    std::shared_ptr<WindowImpl> impl;
    {
      std::lock_guard lock(mutex_);
      auto found = windows_.find(event.label);
      if (found != windows_.end()) impl = found->second;
    }
    if (impl) impl->destroy();
  }
  // Erasing the destroyed window frees its label for a new window.
  if (event.kind == WindowEvent::Kind::destroyed) {
    std::lock_guard lock(mutex_);
    windows_.erase(event.label);
  }
}

void App::emit_run_event(const RunEvent& event) {
  for (auto& facility : facilities_) facility->on_run_event(*this, event);
}

int App::run() {
  mark_main_thread();
  // Runs on the first main-loop turn: the ready event first, then setup. A setup failure ends the
  // process with status 101 through _Exit, with no cleanup.
  post_to_main([this] {
    emit_run_event({RunEvent::Kind::ready, 0, {}});
    if (setup_) {
      auto done = setup_(*this);
      if (!done) {
        std::fprintf(stderr, "Failed to setup app: %s\n", done.error().message.c_str());
        std::fflush(stderr);
        std::_Exit(101);
      }
    }
  });
  return backend_->run_loop();
}

Builder& Builder::commands(CommandTable table) {
  commands_ = std::move(table);
  return *this;
}

Builder& Builder::facility(std::unique_ptr<Facility> facility) {
  // A facility is recorded by index, because its App-side pointer does not exist yet. The index
  // keeps its place in order among on_window_event handlers.
  window_listeners_.emplace_back(facilities_.size());
  facilities_.push_back(std::move(facility));
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_listeners_.emplace_back(std::move(handler));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::prepare_webviews(WebViewPreparer preparer) {
  preparers_.push_back(std::move(preparer));
  return *this;
}

Builder& Builder::default_menu(bool enabled) {
  default_menu_ = enabled;
  return *this;
}

base::Result<std::unique_ptr<App>> Builder::build(AppContext context) {
  auto app = std::make_unique<App>(std::move(context), std::move(backend_));
  app->state_ = std::move(state_);
  app->commands_ = std::move(commands_);
  app->preparers_ = std::move(preparers_);
  app->setup_ = std::move(setup_);
  app->facilities_ = std::move(facilities_);
  for (auto& listener : window_listeners_) {
    if (auto* index = std::get_if<std::size_t>(&listener)) {
      // The index now points into the facilities the App owns after the move.
      Facility* facility = app->facilities_[*index].get();
      app->window_listeners_.push_back(
          [facility](App& app, const WindowEvent& event) { facility->on_window_event(app, event); });
    } else {
      app->window_listeners_.push_back(std::move(std::get<WindowEventHandler>(listener)));
    }
  }

  // Each facility in registration order; the first failure fails the build.
  auto initialise_facilities = [&app](base::Result<void> (Facility::*step)(App&)) -> base::Result<void> {
    for (auto& facility : app->facilities_) {
      if (auto ready = ((*facility).*step)(*app); !ready) {
        return base::fail("failed to initialise " + std::string(facility->name()) + ": " + ready.error().message);
      }
    }
    return {};
  };
  if (auto ready = initialise_facilities(&Facility::initialise_before_platform); !ready) {
    return std::unexpected(ready.error());
  }
  // The backend initialises only after every facility's initialise_before_platform has succeeded,
  // so a hand-off can end the process before the platform opens.
  if (auto ready = app->backend_->initialise(*app); !ready) return std::unexpected(ready.error());
  if (default_menu_) {
    // The default menu is set after the backend is ready and before the second facility pass.
    app->menu_ = default_app_menu(app->context_.product_name, app->context_.version);
    app->backend_->set_app_menu(app->menu_);
  }
  if (auto ready = initialise_facilities(&Facility::initialise); !ready) return std::unexpected(ready.error());
  return app;
}

}  // namespace shell
