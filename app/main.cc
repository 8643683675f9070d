/*
 * Runs the privileged install mode when the first argument names it; otherwise starts the windowed
 * program with options taken from the remaining arguments.
 */
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/update_flow.h"
#include "shell/gtk/gtk_backend.h"
#include "update/privileged_install.h"

int main(int argc, char** argv) {
  if (argc > 1 && argv[1] == update::install_mode_argument) {
    return app::run_install_mode(std::vector<std::string>(argv + 2, argv + argc));
  }
  app::run(std::make_unique<shell::gtk::GtkBackend>(), app::start_options({argv + 1, argv + argc}));
}
