/*
 * Fits the single-instance protocol into the app's lifecycle. Before the platform starts, it sends
 * this launch's message to the socket. On success the process ends. On take_over it removes any
 * stale file, binds a Listener and serves it on a spawned task. Otherwise the launch goes on
 * normally. Hand-offs reach the user callback and, for links of claimed schemes, App::open_urls.
 * At the exit run event the listener stops and its file is removed.
 */
#include "integration/single_instance_facility.h"

#include <unistd.h>

#include <cstdio>

#include "integration/deep_link.h"
#include "integration/single_instance.h"
#include "shell/command_line.h"
#include "shell/runtime.h"

namespace integration {
namespace {

std::string own_message() {
  std::string working_directory;
  // getcwd(nullptr, 0) allocates the buffer that is freed here. If getcwd fails, the directory is
  // sent empty.
  if (char* path = ::getcwd(nullptr, 0)) {
    working_directory = path;
    std::free(path);
  }
  return encode_hand_off(working_directory, shell::command_line());
}

class SingleInstanceFacility final : public shell::Facility {
 public:
  SingleInstanceFacility(HandOffCallback callback, SingleInstanceOptions options)
      : callback_(std::move(callback)), options_(std::move(options)) {}

  std::string_view name() const override { return "single-instance"; }

  // A second launch hands over before it opens the display or starts the web engine.
  base::Result<void> initialise_before_platform(shell::App& app) override {
    const auto path = options_.socket_path.value_or(socket_path(app.context().identifier));
    const Probe probe = hand_off(path, options_.message ? *options_.message : own_message());
    switch (probe.outcome) {
      case Probe::Outcome::handed_off:
        if (options_.exit_after_hand_off) {
          options_.exit_after_hand_off();
          return {};
        }
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
      case Probe::Outcome::standalone:
        std::fprintf(stderr, "single instance: notifying the running instance failed, launching normally: %s\n",
                     probe.error.c_str());
        std::fflush(stderr);
        return {};
      case Probe::Outcome::take_over:
        break;
    }
    ::unlink(path.c_str());
    auto listener = Listener::bind(path);
    if (!listener) {
      std::fprintf(stderr, "single instance: listening to other processes failed, launching normally: %s\n",
                   listener.error().message.c_str());
      std::fflush(stderr);
      return {};
    }
    listener_ = *listener;
    // The task holds its own shared_ptr, which keeps the Listener alive for the rest of serve. The
    // app is captured by reference.
    shell::spawn([listener = listener_, callback = callback_, schemes = claimed_schemes(app.context()), &app] {
      listener->serve([&](HandOff hand_off) {
        if (callback) callback(app, hand_off.arguments, hand_off.working_directory);
        if (auto urls = opened_urls(hand_off.arguments, schemes)) app.open_urls(std::move(*urls));
      });
    });
    return {};
  }

  void on_run_event(shell::App&, const shell::RunEvent& event) override {
    // Only the exit event matters, and only when this process became the listener.
    if (event.kind != shell::RunEvent::Kind::exit || !listener_) return;
    listener_->stop();
    listener_->remove_file();
  }

  ~SingleInstanceFacility() override {
    // Only stops serving; the socket file is removed just at the exit run event.
    if (listener_) listener_->stop();
  }

 private:
  HandOffCallback callback_;
  SingleInstanceOptions options_;
  std::shared_ptr<Listener> listener_;
};

}  // namespace

std::unique_ptr<shell::Facility> make_single_instance_facility(HandOffCallback callback,
                                                                SingleInstanceOptions options) {
  return std::make_unique<SingleInstanceFacility>(std::move(callback), std::move(options));
}

}  // namespace integration
