// The application is a process-lifetime object whose workers (the start-up update check among them)
// may still be running when the tests end; like the program, the tests end without running static
// destructors under them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  // The program saves its window state at exit; keep it out of the user's own configuration.
  char config_home[] = "/tmp/unit-app-config-XXXXXX";
  if (mkdtemp(config_home)) setenv("XDG_CONFIG_HOME", config_home, 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);
}
