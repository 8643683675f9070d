// The built-in "app" command group: the application's identity and packaging kind.
#include "bridge/bundle_type.h"
#include "bridge/facilities.h"
#include "shell/app.h"
#include "shell/version.h"

namespace bridge {
namespace {

class AppFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "app"; }

  // Answers a known command through answer_ok and returns true; an unknown command returns false
  // with no response made on the call.
  bool handle(shell::App& app, shell::Invocation& call) override {
    const shell::AppContext& context = app.context();
    const std::string& command = call.command;
    shell::Json answer;
    if (command == "version") {
      answer = context.version;
    } else if (command == "name") {
      answer = context.product_name;
    } else if (command == "identifier") {
      answer = context.identifier;
    } else if (command == "canopy_version") {
      // The shell's own version, separate from the application's version answered above.
      answer = std::string(shell::shell_version);
    } else if (command == "bundle_type") {
      auto kind = bundle_type();
      // bundle_type gives nullopt when no known kind is set, and the page receives that as JSON
      // null.
      answer = kind ? shell::Json(*kind) : shell::Json(nullptr);
    } else if (command == "supports_multiple_windows") {
      answer = true;
    } else {
      return false;  // register_listener, remove_listener: not on this platform
    }
    call.respond(shell::answer_ok(std::move(answer)));
    return true;
  }
};

}  // namespace

std::unique_ptr<shell::Facility> make_app_facility() { return std::make_unique<AppFacility>(); }

}  // namespace bridge
