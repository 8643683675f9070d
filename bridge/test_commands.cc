/*
 * A process-wide, mutex-guarded map from command name to test command; registering a name again
 * replaces it.
 */
#include "bridge/test_commands.h"

#include <map>
#include <mutex>

namespace bridge {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, TestCommand, std::less<>> commands;
};

Registry& registry() {
  // Made on first use and never destroyed, so static initialisers in other objects may register in
  // any order.
  static auto* instance = new Registry;
  return *instance;
}

}  // namespace

void register_test_command(std::string name, TestCommand command) {
  std::lock_guard lock(registry().mutex);
  registry().commands.insert_or_assign(std::move(name), std::move(command));
}

bool dispatch_test_command(shell::App& app, shell::Invocation& call) {
  TestCommand command;
  {
    std::lock_guard lock(registry().mutex);
    if (registry().commands.empty()) return false;
    auto found = registry().commands.find(call.command);
    if (found == registry().commands.end()) return false;
    command = found->second;
  }
  // Run after the lock is released, so a command may register or dispatch again.
  command(app, call);
  return true;
}

}  // namespace bridge
