/*
 * Builds the updater's start-up context from the embedded configuration and turns it into
 * per-check update checkers. read_updater_context fails only on settings that do not read. An
 * unknown platform or executable is stored in the context as an error and surfaces when
 * make_checker is called for a check.
 */
#include "update/page/updater_context.h"

#include "bridge/bundle_type.h"
#include "shell/command_line.h"

namespace update {

base::Result<UpdaterContext> read_updater_context(const config::EmbeddedContext& configuration,
                                                  base::Result<std::filesystem::path> executable,
                                                  std::vector<std::string> arguments) {
  // An absent updater section is passed on as JSON null, leaving read_updater_settings to decide.
  auto section = configuration.settings.facility_setting("updater");
  auto settings = read_updater_settings(section.value_or(nlohmann::json()));
  if (!settings) return std::unexpected(settings.error());
  UpdaterContext context;
  context.settings = std::move(*settings);
  context.current_version = configuration.package.version;
  context.platform = build_platform(bridge::bundle_type());
  context.executable = std::move(executable);
  context.arguments = std::move(arguments);
  return context;
}

base::Result<UpdateChecker> make_checker(const UpdaterContext& context, CheckOptions options) {
  // The checks run in this order, so with no endpoints a platform or executable error is not
  // reported.
  if (context.settings.endpoints.empty()) return base::fail("Updater does not have any endpoints set.");
  if (!context.platform) return std::unexpected(context.platform.error());
  if (!context.executable) return base::fail("Failed to determine updater package extract path.");
  return make_update_checker(context.settings, context.current_version, std::move(options), *context.platform,
                             *context.executable);
}

std::vector<std::string> current_arguments() {
  auto arguments = shell::command_line();
  // An empty command line gives an empty list.
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program name
  return arguments;
}

}  // namespace update
