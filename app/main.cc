#include "app/startup.h"
#include "shell/gtk/gtk_backend.h"

int main() { app::run(std::make_unique<shell::gtk::GtkBackend>()); }
