/*
 * Dispatches the program's own page commands by exact name and returns false for any other; quit
 * answers at once, while the two update commands answer from a spawned task.
 */
#include "app/commands.h"

#include "app/update_flow.h"
#include "shell/runtime.h"
#include "update/pending_update.h"

namespace app {

bool handle_program_command(shell::App& app, shell::Invocation& call) {
  if (call.command == "quit_app") {
    app.request_exit(0);
    call.respond(shell::answer_ok());
    return true;
  }
  if (call.command == "get_pending_update") {
    // The responder is moved into the task, so the call can only be answered from inside it.
    shell::spawn([&app, respond = std::move(call.respond)] {
      auto version = app.state<update::PendingUpdate>()->version();
      respond(shell::answer_ok(version ? shell::Json(*version) : shell::Json(nullptr)));
    });
    return true;
  }
  if (call.command == "install_update") {
    shell::spawn([&app, respond = std::move(call.respond)] { install_pending_update(app, respond); });
    return true;
  }
  return false;
}

}  // namespace app
