/*
 * Wires the application together and runs it. assemble registers shared state, the command
 * handler, the facilities and the setup hook on a builder; run adds the start options; launch
 * produces the configuration, hands it to the builder, builds the application and runs its loop,
 * then ends the process with the loop's code. The configuration is produced on a separate thread
 * with a larger stack and joined before use. Setup runs once the loop is ready and creates the
 * main window, starts the update check and creates the tray.
 */
#include "app/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/tray.h"
#include "app/update_flow.h"
#include "bridge/install.h"
#include "integration/deep_link.h"
#include "integration/notification_facility.h"
#include "integration/single_instance_facility.h"
#include "update/page/updater_facility.h"
#include "update/pending_update.h"
#include "window/opener_facility.h"
#include "window/state_facility.h"

namespace app {
namespace {

constexpr std::size_t configuration_stack_size = 8 * 1024 * 1024;

// Writes the message, then ends the process at once with status 101, skipping destructors and
// atexit handlers.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// Carries the result out of the thread; it starts as a failure, so a result that was never set
// cannot pass as success.
struct ConfigurationJob {
  base::Result<config::EmbeddedContext> result = base::fail("not produced");
};

void* produce(void* job) {
  static_cast<ConfigurationJob*>(job)->result = config::make_embedded_context();
  return nullptr;
}

}  // namespace

shell::Builder assemble(std::unique_ptr<shell::Backend> backend) {
  shell::Builder builder(std::move(backend));
  builder.manage(std::make_shared<update::PendingUpdate>());
  bridge::install(builder);
  builder.commands(handle_program_command);
  // A second launch only shows the existing main window; its arguments and working directory are
  // ignored.
  builder.facility(integration::make_single_instance_facility(
      [](shell::App& app, const std::vector<std::string>&, const std::string&) { show_main_window(app); }));
  builder.facility(integration::make_deep_link_facility());
  builder.on_window_event(hide_on_close);
  builder.facility(update::make_updater_facility());
  builder.facility(integration::make_notification_facility());
  builder.facility(window_state::make_window_state_facility());
  builder.facility(opener::make_opener_facility());
  builder.setup(setup);
  return builder;
}

base::Result<void> setup(shell::App& app) {
  const auto& context = *app.state<const config::EmbeddedContext>();
  const auto start = app.state<const StartOptions>();
  // The window is created before the tray, so a failure here ends setup before any tray exists.
  if (auto created = create_main_window(app, context, start && start->hidden); !created) return created;
  auto menu = tray_menu();
  integration::subscribe_deep_link_handler(app);
  start_update_check(app);
  return app.create_tray(tray_options(app, context, std::move(menu)));
}

config::EmbeddedContext produce_configuration() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, configuration_stack_size);
  ConfigurationJob job;
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, produce, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(started));
  // Joining before job.result is read orders the thread's write before this read.
  pthread_join(thread, nullptr);
  if (!job.result) fatal("the generated application context failed during creation: " + job.result.error().message);
  return std::move(*job.result);
}

void run(std::unique_ptr<shell::Backend> backend, StartOptions options) {
  auto builder = assemble(std::move(backend));
  builder.manage(std::make_shared<const StartOptions>(options));
  launch(std::move(builder));
}

void launch(shell::Builder builder) {
  auto context = std::make_shared<const config::EmbeddedContext>(produce_configuration());
  builder.manage(context);
  auto app = builder.build(config::shell_context(*context));
  if (!app) fatal("error while running application: " + app.error().message);
  const int code = (*app)->run();
  std::fflush(stdout);
  std::fflush(stderr);
  // Streams are flushed by hand because _Exit skips the usual flushing at exit.
  std::_Exit(code);
}

}  // namespace app
