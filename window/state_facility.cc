/*
 * Keeps window geometry and related state across runs. Records are loaded from a file in the
 * configuration directory at start, restored when each window is created, updated from move,
 * resize and close events, and written back on exit or on request. StateStore is shared through a
 * shared_ptr between the facility and the tasks given to shell::run_on_main, with `restoring`
 * always locked before `mutex`. listening_ limits event handling to windows that went through
 * on_window_created and have not been destroyed.
 */
#include "window/state_facility.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>

#include "bridge/args.h"
#include "shell/app.h"
#include "shell/main_thread.h"
#include "window/state_window.h"

namespace window_state {
namespace {

// What the facility shares between window events on the main thread and the page's commands.
struct StateStore {
  std::mutex restoring;  // held for a whole restore; taken before `mutex`
  std::mutex mutex;      // guards `cache`
  RecordCache cache;
  std::optional<std::filesystem::path> file;  // none when the directory is unknown
  std::uint32_t flags = all_flags;
};

// Main thread.
base::Result<void> restore(shell::App& app, StateStore& store, const std::string& label, std::uint32_t flags) {
  std::lock_guard restoring(store.restoring);
  std::lock_guard lock(store.mutex);
  auto window = app.window(label);
  if (!window) return base::fail("Couldn't find window with label: " + label);
  shell::WindowImpl& impl = window->on_main();
  auto found = store.cache.find(label);
  // A cached record is applied only when it differs from the default. Otherwise the window's
  // current state becomes the record, and the window is shown and focused when `flags` includes
  // StateFlag::visible.
  if (found != store.cache.end() && !is_default(found->second)) {
    apply(impl, found->second, flags, app.backend().available_monitors());
    return {};
  }
  store.cache.insert_or_assign(label, capture_fresh(impl, flags));
  if (flags & StateFlag::visible) show_and_focus(impl);
  return {};
}

// Main thread.
base::Result<void> save(shell::App& app, StateStore& store, std::uint32_t flags) {
  // Nothing can be written without a directory, which is the case when initialise found no
  // configuration directory.
  if (!store.file) return base::fail("the configuration directory is unknown");
  std::string text;
  {
    std::lock_guard lock(store.mutex);
    for (auto& [label, record] : store.cache) {
      // Only open windows are captured. Records of closed windows keep what was stored at their
      // close request.
      if (auto window = app.window(label)) capture(window->on_main(), record, flags);
    }
    // The text is built under the lock and written after the lock is released, so file I/O does
    // not hold up event handlers.
    text = serialise_state_file(store.cache);
  }
  return write_file_atomically(*store.file, text);
}

shell::CallAnswer answer(const base::Result<void>& done) {
  return done ? shell::answer_ok() : shell::answer_error(done.error().message);
}

class WindowStateFacility final : public shell::Facility {
 public:
  explicit WindowStateFacility(WindowStateOptions options) : options_(std::move(options)) {}

  std::string_view name() const override { return "window-state"; }

  base::Result<void> initialise(shell::App& app) override {
    auto directory = options_.directory ? options_.directory : configuration_directory(app.context().identifier);
    // No directory leaves `file` empty: windows still get fresh records, and every save fails.
    if (!directory) return {};
    store_->file = *directory / state_file_name;
    // Only one instance runs: a temporary file here is what a crash during a save left behind.
    remove_leftover_temporaries(*store_->file);
    // A file that cannot be read is ignored and the cache starts empty.
    if (auto loaded = read_state_file(*store_->file)) store_->cache = std::move(*loaded);
    return {};
  }

  void on_window_created(shell::App& app, const std::string& label) override {
    (void)restore(app, *store_, label, store_->flags);
    {
      std::lock_guard lock(store_->mutex);
      // The record is created even when restore failed, so later events and the save include this
      // window.
      store_->cache.try_emplace(label);
    }
    listening_.insert(label);
  }

  void on_window_event(shell::App& app, const shell::WindowEvent& event) override {
    if (!listening_.contains(event.label)) return;
    using Kind = shell::WindowEvent::Kind;
    switch (event.kind) {
      case Kind::moved:
      case Kind::resized:
        record_move_or_resize(app, event);
        break;
      case Kind::close_requested:
        if (auto window = app.window(event.label)) {
          std::lock_guard lock(store_->mutex);
          // operator[] creates a record when none exists yet.
          capture(window->on_main(), store_->cache[event.label], store_->flags);
        }
        break;
      case Kind::destroyed:
        listening_.erase(event.label);
        break;
      default:
        break;
    }
  }

  void on_run_event(shell::App& app, const shell::RunEvent& event) override {
    // The result of the exit save is dropped, since there is no caller left to answer.
    if (event.kind == shell::RunEvent::Kind::exit) (void)save(app, *store_, store_->flags);
  }

  bool handle(shell::App& app, shell::Invocation& call) override {
    if (call.command == "filename") {
      call.respond(shell::answer_ok(std::string(state_file_name)));
      return true;
    }
    // save_window_state takes only `flags`, while restore_state also needs `label`. Arguments are
    // checked before the task is queued, so bad input is answered at once.
    if (call.command != "save_window_state" && call.command != "restore_state") return false;
    bridge::Args args(call);
    std::optional<std::string> label;
    if (call.command == "restore_state") {
      auto given = args.required<std::string>("label");
      if (!given) return respond(call, shell::answer_error(given.error().message));
      label = std::move(*given);
    }
    auto flags = args.required<std::uint32_t>("flags");
    if (!flags) return respond(call, shell::answer_error(flags.error().message));
    auto valid = check_flags(*flags);
    if (!valid) return respond(call, shell::answer_error(valid.error().message));

    // The restore or save runs on the main thread. The task holds its own shared_ptr to the store,
    // while `app` is captured by reference.
    shell::run_on_main([&app, store = store_, label = std::move(label), flags = *valid,
                        respond = std::move(call.respond)] {
      respond(answer(label ? restore(app, *store, *label, flags) : save(app, *store, flags)));
    });
    return true;
  }

 private:
  static bool respond(shell::Invocation& call, shell::CallAnswer answer) {
    call.respond(std::move(answer));
    return true;
  }

  void record_move_or_resize(shell::App& app, const shell::WindowEvent& event) {
    const bool moved = event.kind == shell::WindowEvent::Kind::moved;
    // Events for a kind of state the current flags do not track are ignored.
    if (!(store_->flags & (moved ? StateFlag::position : StateFlag::size))) return;
    // Moves and resizes that a restore makes are not the user's.
    std::unique_lock restoring(store_->restoring, std::try_to_lock);
    // While a restore holds `restoring`, the try-lock fails and the event is dropped.
    if (!restoring.owns_lock()) return;
    auto window = app.window(event.label);
    if (!window) return;
    const shell::WindowImpl& impl = window->on_main();
    // A minimised window is not recorded, nor a resize while maximised, so the stored size stays
    // the normal one.
    if (impl.is_minimized() || (!moved && impl.is_maximized())) return;
    std::lock_guard lock(store_->mutex);
    WindowStateRecord& record = store_->cache[event.label];
    if (moved) {
      // The old position is kept before being overwritten. For example, a move from (100, 50) to
      // (300, 80) leaves prev_x, prev_y at (100, 50).
      record.prev_x = record.x;
      record.prev_y = record.y;
      record.x = event.position.x;
      record.y = event.position.y;
    } else {
      record.width = event.size.width;
      record.height = event.size.height;
    }
  }

  WindowStateOptions options_;
  std::shared_ptr<StateStore> store_ = std::make_shared<StateStore>();
  std::set<std::string, std::less<>> listening_;  // main thread
};

std::optional<std::filesystem::path> home_directory() {
  // HOME is used only when it is absolute. Otherwise the password database entry for the real user
  // ID is read.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  // A 16 KiB buffer for getpwuid_r. An entry needing more makes the call fail, and nullopt is
  // returned.
  std::string buffer(16384, '\0');
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir == '/') {
    return found->pw_dir;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> configuration_directory(std::string_view identifier) {
  if (identifier.empty()) return std::nullopt;
  // XDG_CONFIG_HOME counts only when it is absolute. For example, with it unset and HOME=/home/u,
  // the identifier my-app gives /home/u/.config/my-app.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return std::filesystem::path(config) / identifier;
  }
  auto home = home_directory();
  if (!home) return std::nullopt;
  return *home / ".config" / identifier;
}

std::unique_ptr<shell::Facility> make_window_state_facility(WindowStateOptions options) {
  return std::make_unique<WindowStateFacility>(std::move(options));
}

}  // namespace window_state
