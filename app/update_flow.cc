/*
 * Runs the update cycle. A start-up check stores any offer in the shared pending-update slot and
 * tells the pages; a later install command takes that offer, downloads, verifies and installs it,
 * then restarts. A separate install mode, started by a privileged launcher, installs a package
 * into this executable's own location. The pending slot is the only state shared between the check
 * and the install.
 */
#include "app/update_flow.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "bridge/events.h"
#include "shell/runtime.h"
#include "update/download.h"
#include "update/install.h"
#include "update/page/relaunch.h"
#include "update/page/updater_facility.h"
#include "update/pending_update.h"
#include "update/platform.h"
#include "update/privileged_install.h"
#include "app/startup.h"

namespace app {
namespace {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads the whole file as raw bytes; nullopt only when the file cannot be opened.
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void start_update_check(shell::App& app) {
  auto context = update::updater_context(app);
  if (!context) return;
  shell::spawn([&app, context = std::move(context)] { check_at_start(app, *context); });
}

void check_at_start(shell::App& app, const update::UpdaterContext& context) {
  auto checker = update::make_checker(context, {});
  if (!checker) return;
  auto found = update::check_for_update(*checker);
  // Stops silently both when the check fails and when it finds no update.
  if (!found || !*found) return;
  // The version is copied before the offer is moved into the slot, since the move leaves it
  // unusable.
  const std::string version = (*found)->version;
  if (auto slot = app.state<update::PendingUpdate>()) slot->put(std::move(**found));
  bridge::emit(app, "update-available", version);
}

void install_pending_update(shell::App& app, const std::function<void(shell::CallAnswer)>& respond) {
  auto slot = app.state<update::PendingUpdate>();
  auto offer = slot ? slot->take() : std::nullopt;
  // With nothing pending, the call is answered with ok and no value.
  if (!offer) return respond(shell::answer_ok());
  auto context = update::updater_context(app);
  if (!context || !context->executable) {
    return respond(shell::answer_error("Failed to determine updater package extract path."));
  }

  auto package = update::download_and_verify(*offer);
  if (!package) return respond(shell::answer_error(package.error().message));
  if (auto installed = update::install_update(*package, offer->signature, offer->install_location); !installed) {
    return respond(shell::answer_error(installed.error().message));
  }
  // The executable path was captured at start-up: /proc/self/exe now names the removed copy.
  update::restart_into(app, update::relaunch_command(*context->executable, context->arguments, read_text_file));
}

int run_install_mode(const std::vector<std::string>& arguments) {
  const config::EmbeddedContext configuration = produce_configuration();
  // A missing updater setting is passed on as JSON null; read_updater_settings decides whether
  // that is acceptable.
  auto settings = update::read_updater_settings(configuration.settings.facility_setting("updater").value_or(nlohmann::json()));
  if (!settings) {
    std::fprintf(stderr, "update: %s\n", settings.error().message.c_str());
    return 1;
  }
  // The install location is this executable's own, never one named by the caller.
  auto executable = update::current_executable();
  auto location = executable ? update::install_location_for(*executable) : base::Result<std::filesystem::path>(
                                                                               std::unexpected(executable.error()));
  if (!location) {
    std::fprintf(stderr, "update: %s\n", location.error().message.c_str());
    return 1;
  }
  return update::run_privileged_install(arguments, settings->pubkey, *location);
}

}  // namespace app
