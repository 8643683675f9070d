/*
 * Starts external programs for the opener in two ways. start_detached double-forks so the program
 * runs in its own session with nothing waiting on it, while run_and_wait uses posix_spawnp and
 * reports the exit status. Both first check the arguments and build the null-terminated pointer
 * array through pointers. Both also put the standard streams on /dev/null, close inherited
 * descriptors, and reset SIGPIPE and the signal mask. open_with_default and open_with_application
 * pass targets through as_operand before choosing one of the two.
 */
#include "window/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace opener {
namespace {

// The argv array of pointers into `argv`, ready before any fork. An argument with a NUL byte
// would reach the program cut short, as another argument than the one checked.
base::Result<std::vector<char*>> pointers(const std::vector<std::string>& argv) {
  // An empty argv fails before anything starts, so argv[0] exists for every later message.
  if (argv.empty()) return base::fail("nothing to start");
  std::vector<char*> result;
  for (const auto& argument : argv) {
    if (argument.find('\0') != std::string::npos) return base::fail("an argument for " + argv[0] + " holds a NUL byte");
  }
  // The pointers refer to the strings inside `argv`, which must outlive the returned vector. The
  // trailing null ends the list for exec.
  for (const auto& argument : argv) result.push_back(const_cast<char*>(argument.c_str()));
  result.push_back(nullptr);
  return result;
}

std::string start_failure(const std::string& program, int code) {
  return "failed to start " + program + ": " + std::strerror(code);
}

// An argument that begins with "-" would be read as an option by the launchers.
std::string as_operand(const std::string& target) { return target.starts_with('-') ? "./" + target : target; }

// Runs in the grandchild between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_detached(char* const* argv, int report_fd) {
  // If /dev/null cannot be opened, the inherited streams stay as they are.
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  // SIGPIPE goes back to its default and the mask is emptied. Exec resets handlers, but ignored
  // dispositions and the mask are inherited.
  struct sigaction plain{};
  plain.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &plain, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execvp(argv[0], argv);
  // Reached only when execvp fails. The errno goes to the parent through the pipe, and 127 becomes
  // the exit status.
  int code = errno;
  (void)!::write(report_fd, &code, sizeof code);
  ::_exit(127);
}

}  // namespace

base::Result<void> start_detached(const std::vector<std::string>& argv) {
  auto args = pointers(argv);
  if (!args) return std::unexpected(args.error());
  int report[2];
  // O_CLOEXEC makes the write end close by itself at a successful exec, which is how the parent
  // tells success from failure.
  if (::pipe2(report, O_CLOEXEC) != 0) return base::fail(start_failure(argv[0], errno));

  const pid_t child = ::fork();
  if (child < 0) {
    const int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return base::fail(start_failure(argv[0], code));
  }
  // The child starts a new session, forks again and exits at once. The grandchild is then
  // reparented, so the program never stays a zombie of this process.
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
      int code = errno;
      (void)!::write(report[1], &code, sizeof code);
      ::_exit(1);
    }
    if (grandchild > 0) ::_exit(0);
    exec_detached(args->data(), report[1]);
  }
  ::close(report[1]);
  // Waiting for the short-lived child reaps it, retrying on EINTR.
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word when exec succeeds.
  int code = 0;
  ssize_t got;
  // Blocks until the grandchild either execs (the last write end closes and read returns 0) or
  // writes an errno. Four bytes read mean failure; anything shorter counts as started.
  while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof code)) return base::fail(start_failure(argv[0], code));
  return {};
}

base::Result<void> run_and_wait(const std::vector<std::string>& argv) {
  auto args = pointers(argv);
  if (!args) return std::unexpected(args.error());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Descriptors from 3 up are closed in the child, as start_detached does.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without these flags the mask and the default-signal set would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int started = ::posix_spawnp(&child, (*args)[0], &actions, &attributes, args->data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself rather than setting errno.
  if (started != 0) return base::fail(start_failure(argv[0], started));

  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return base::fail("failed to wait for " + argv[0] + ": " + std::strerror(errno));
  }
  // For example, exit 3 gives "gtk-launch exited with status 3", and a kill by SIGTERM gives
  // "gtk-launch was ended by signal 15".
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return base::fail(argv[0] + " exited with status " + std::to_string(WEXITSTATUS(status)));
  return base::fail(argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status)));
}

base::Result<void> open_with_default(const std::string& target) {
  return start_detached({"xdg-open", as_operand(target)});
}

base::Result<void> open_with_application(const std::string& application, const std::string& target) {
  return run_and_wait({"gtk-launch", as_operand(application), as_operand(target)});
}

}  // namespace opener
