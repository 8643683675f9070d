/*
 * Starts a program directly with posix_spawnp and blocks until it ends, mapping how it ended to an
 * exit code.
 */
#include "update/command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace update {

base::Result<int> run_command(const std::vector<std::string>& argv) {
  if (argv.empty()) return base::fail("no command to run");
  std::vector<char*> arguments;
  // posix_spawnp takes non-const pointers but does not write through them; the vector ends with
  // the null pointer exec requires.
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  pid_t child = 0;
  const int spawned = posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ);
  if (spawned != 0) return base::fail(std::system_category().message(spawned));

  int status = 0;
  // Retries a wait interrupted by a signal; any other failure is reported.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return base::fail(std::system_category().message(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A death by signal n becomes 128 + n, as shells report it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace update
