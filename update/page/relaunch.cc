/*
 * Starts a program detached from this process, and arranges a restart that starts it once the
 * application has exited. SpawnAttributes and SpawnActions tie the init and destroy calls of the
 * posix_spawn objects to scope, so every return path of start_detached releases them. restart_into
 * registers the start as an exit action before requesting exit, so the relaunch happens during
 * shutdown.
 */
#include "update/page/relaunch.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

extern char** environ;

namespace update {
namespace {

struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

struct SpawnActions {
  posix_spawn_file_actions_t value;
  SpawnActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

base::Result<void> start_detached(const RelaunchCommand& command) {
  SpawnAttributes attributes;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // A new session, an empty signal mask and default handling for every signal.
  int code = posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                             POSIX_SPAWN_SETSIGDEF);
  // Each step runs only while the previous one returned 0. The code therefore holds the first
  // failure, which is reported through strerror.
  if (code == 0) code = posix_spawnattr_setsigmask(&attributes.value, &none);
  if (code == 0) code = posix_spawnattr_setsigdefault(&attributes.value, &all);
  SpawnActions actions;
  // Closes every descriptor above standard error in the child, using a non-portable extension of
  // posix_spawn.
  if (code == 0) code = posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1);
  if (code != 0) return base::fail(std::strerror(code));

  std::string program = command.program.string();
  // The program path is also argv[0]. argv points into arguments, which must outlive the
  // posix_spawn call.
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t child = -1;
  code = posix_spawn(&child, program.c_str(), &actions.value, &attributes.value, argv.data(), environ);
  if (code != 0) return base::fail(std::strerror(code) + std::string(" (os error ") + std::to_string(code) + ")");
  return {};
}

void restart_into(shell::App& app, RelaunchCommand command) {
  app.add_exit_action([command = std::move(command)] {
    if (auto started = start_detached(command); !started) {
      std::fprintf(stderr, "updater: could not start `%s` again: %s\n", command.program.c_str(),
                   started.error().message.c_str());
    }
  });
  app.request_exit(0);
}

}  // namespace update
