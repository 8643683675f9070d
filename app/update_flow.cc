#include "app/update_flow.h"

#include "update/pending_update.h"

namespace app {

void start_update_check(shell::App&) {}

void install_pending_update(shell::App& app, const std::function<void(shell::CallAnswer)>& respond) {
  auto offer = app.state<update::PendingUpdate>()->take();
  if (!offer) {
    respond(shell::answer_ok());
    return;
  }
  respond(shell::answer_error("installation is not available in this build"));
}

}  // namespace app
