// The installed program's install mode as the privileged launcher runs it, built with the test
// key: the install location is this executable's own directory.
#include <cstring>

#include "test_support.h"
#include "update/platform.h"
#include "update/privileged_install.h"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1] != update::install_mode_argument) return 2;
  auto executable = update::current_executable();
  if (!executable) return 3;
  auto location = update::install_location_for(*executable);
  if (!location) return 3;
  return update::run_privileged_install(std::vector<std::string>(argv + 2, argv + argc), update_test::test_pubkey(),
                                        *location);
}
