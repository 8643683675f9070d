/*
 * Registers the "opener" facility, which adds the link-click script to pages and answers open_url,
 * open_path and reveal_item_in_dir. Open requests read their arguments and pass the scope check
 * built from the embedded context's global "opener" scope. Only then are the launch and the reply
 * handed to shell::spawn. Reveal requests go straight to reveal_items.
 */
#include "window/opener_facility.h"

#include "bridge/args.h"
#include "config/access_gate.h"
#include "config/embedded_context.h"
#include "shell/app.h"
#include "shell/runtime.h"
#include "window/launch.h"
#include "window/opener_scope.h"
#include "window/reveal.h"

namespace resources {
extern const std::string_view link_clicks_js;
}

namespace opener {
namespace {

// This platform opens everything in the user's own applications.
constexpr std::string_view in_app_browser = "inAppBrowser";

// With no embedded context or no global opener scope the list is empty, so is_allowed refuses
// every open.
std::vector<config::Scope> scope_layers(const shell::App& app) {
  std::vector<config::Scope> layers;
  if (auto context = app.state<const config::EmbeddedContext>()) {
    if (auto global = config::global_scope(context->access_tables, "opener")) layers.push_back(std::move(*global));
  }
  return layers;
}

shell::CallAnswer answer(const base::Result<void>& done) {
  return done ? shell::answer_ok() : shell::answer_error(done.error().message);
}

void open_target(shell::App& app, shell::Invocation& call, Target kind) {
  bridge::Args args(call);
  auto target = args.required<std::string>(kind == Target::url ? "url" : "path");
  if (!target) return call.respond(shell::answer_error(target.error().message));
  auto application = args.optional<std::string>("with");
  if (!application) return call.respond(shell::answer_error(application.error().message));
  // The check sees the application name as sent, so a scope entry must admit "inAppBrowser" before
  // it is turned into the default handler.
  if (!is_allowed(scope_layers(app), kind, *target, *application)) {
    return call.respond(shell::answer_error(refusal_text(kind, *target, *application)));
  }
  if (*application == in_app_browser) application->reset();
  // The responder moves into the task, so the reply is sent once the launch returns.
  // open_with_application waits for gtk-launch to finish, while open_with_default returns once
  // xdg-open has started.
  shell::spawn([target = std::move(*target), application = std::move(*application),
                respond = std::move(call.respond)] {
    respond(answer(application ? open_with_application(*application, target) : open_with_default(target)));
  });
}

class OpenerFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "opener"; }

  std::vector<std::string> page_scripts() const override { return {std::string(resources::link_clicks_js)}; }

  bool handle(shell::App& app, shell::Invocation& call) override {
    if (call.command == "open_url") {
      open_target(app, call, Target::url);
      return true;
    }
    if (call.command == "open_path") {
      open_target(app, call, Target::path);
      return true;
    }
    if (call.command == "reveal_item_in_dir") {
      auto paths = bridge::Args(call).required_with<std::vector<std::string>>("paths", bridge::read_text_list);
      if (!paths) {
        call.respond(shell::answer_error(paths.error().message));
        return true;
      }
      shell::spawn([paths = std::move(*paths), respond = std::move(call.respond)] { respond(answer(reveal_items(paths))); });
      return true;
    }
    // False marks the command as not handled here.
    return false;
  }
};

}  // namespace

std::unique_ptr<shell::Facility> make_opener_facility() { return std::make_unique<OpenerFacility>(); }

}  // namespace opener
