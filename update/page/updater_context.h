#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/semver.h"
#include "config/embedded_context.h"
#include "update/checker.h"
#include "update/platform.h"
#include "update/settings.h"

namespace update {

// What the self-update learns once, at start-up, before any update can replace the program.
struct UpdaterContext {
  UpdaterSettings settings;
  base::Version current_version;
  base::Result<Platform> platform = base::fail("the platform is not known");
  base::Result<std::filesystem::path> executable = base::fail("Failed to determine updater package extract path.");
  std::vector<std::string> arguments;  // the command line without the program name
};

// Reads the "updater" settings and the running version from the configuration. Fails for
// settings that do not read (for example an endpoint that is not https).
[[nodiscard]] base::Result<UpdaterContext> read_updater_context(const config::EmbeddedContext& configuration,
                                                                base::Result<std::filesystem::path> executable,
                                                                std::vector<std::string> arguments);

// A checker for this program with the given per-check options.
[[nodiscard]] base::Result<UpdateChecker> make_checker(const UpdaterContext& context, CheckOptions options);

// The running program's arguments without the program name (/proc/self/cmdline).
[[nodiscard]] std::vector<std::string> current_arguments();

}  // namespace update
