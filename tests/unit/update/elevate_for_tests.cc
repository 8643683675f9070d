// Test stand-in for pkexec: a process whose real user id is 0 but whose effective user id was
// dropped gets root back, then runs its arguments.
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 127;
  if (setuid(0) != 0 || setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0) {
    std::perror("update-test-elevate");
    return 126;
  }
  execv(argv[1], argv + 1);
  std::perror("update-test-elevate");
  return 127;
}
