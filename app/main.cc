#include "app/startup.h"
#include "shell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  app::run(std::make_unique<shell::gtk::GtkBackend>(), app::start_options({argv + 1, argv + argc}));
}
