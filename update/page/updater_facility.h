#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "shell/app.h"
#include "shell/facility.h"
#include "update/page/updater_context.h"

namespace update {

struct UpdaterFacilityOptions {
  // The executable whose directory updates replace; the running one when not given (tests give
  // another).
  std::optional<std::filesystem::path> executable;
};

// The "updater" facility. Initialising it reads the updater settings (a failure fails start-up),
// tidies up after an interrupted installation and captures the executable and the arguments for
// the relaunch; it answers the page's "updater" commands.
[[nodiscard]] std::unique_ptr<shell::Facility> make_updater_facility(UpdaterFacilityOptions options = {});

// The context captured by the application's updater facility; null when it has none.
[[nodiscard]] std::shared_ptr<const UpdaterContext> updater_context(const shell::App& app);

}  // namespace update
