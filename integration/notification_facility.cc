/*
 * Provides the "notification" facility. It injects a shim script into pages and answers three
 * commands. notify validates its options, builds a desktop request from the app context and
 * delivers it on a spawned task, answering the page without waiting. The permission commands
 * always report granted.
 */
#include "integration/notification_facility.h"

#include "bridge/args.h"
#include "shell/app.h"
#include "shell/runtime.h"

namespace resources {
extern const std::string_view notification_shim_js;
}

namespace integration {
namespace {

class NotificationFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "notification"; }

  std::vector<std::string> page_scripts() const override { return {std::string(resources::notification_shim_js)}; }

  bool handle(shell::App& app, shell::Invocation& call) override {
    if (call.command == "notify") {
      // A missing or malformed "options" answers the page with the reader's error message instead
      // of throwing.
      auto options = bridge::Args(call).required_with<NotificationOptions>("options", read_notification_options);
      if (!options) {
        call.respond(shell::answer_error(options.error().message));
        return true;
      }
      // The request is built by value before spawning, so the task keeps no reference to the
      // options. The app is captured by reference and must outlive the task.
      shell::spawn([&app, request = notification_request(app.context(), *options)] {
        app.backend().deliver_notification(request);
      });
      call.respond(shell::answer_ok());
      return true;
    }
    if (call.command == "request_permission") {
      call.respond(shell::answer_ok("granted"));
      return true;
    }
    if (call.command == "is_permission_granted") {
      call.respond(shell::answer_ok(true));
      return true;
    }
    // false reports that this facility does not handle the command.
    return false;
  }
};

}  // namespace

shell::NotificationRequest notification_request(const shell::AppContext& context, const NotificationOptions& options) {
  shell::NotificationRequest request;
  request.app_name = context.product_name;
  // A missing title falls back to the product name; a missing body becomes an empty string.
  request.summary = options.title.value_or(context.product_name);
  request.body = options.body.value_or("");
  request.desktop_entry = context.identifier;
  // An absent or empty sound leaves sound_name unset. The page's default-sound name maps to the
  // desktop theme's name, and any other name passes through unchanged.
  if (options.sound && !options.sound->empty()) {
    request.sound_name = *options.sound == default_sound_name ? desktop_default_sound : *options.sound;
  }
  request.icon = context.default_window_icon;
  return request;
}

std::unique_ptr<shell::Facility> make_notification_facility() { return std::make_unique<NotificationFacility>(); }

}  // namespace integration
