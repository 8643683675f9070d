/*
 * Only an exact "--hidden", anywhere among the arguments, sets hidden.
 */
#include "app/start_options.h"

#include <algorithm>

namespace app {

StartOptions start_options(const std::vector<std::string>& arguments) {
  return {.hidden = std::ranges::find(arguments, "--hidden") != arguments.end()};
}

}  // namespace app
