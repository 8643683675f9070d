/*
 * Wraps the updater as a shell facility. initialise builds the UpdaterContext once, recovers an
 * interrupted installation and keeps the context. handle forwards the page's commands with that
 * context, and updater_context lets other code reach the same context through the application.
 */
#include "update/page/updater_facility.h"

#include "update/install.h"
#include "update/page/page_commands.h"

namespace update {
namespace {

class UpdaterFacility final : public shell::Facility {
 public:
  explicit UpdaterFacility(UpdaterFacilityOptions options) : options_(std::move(options)) {}

  std::string_view name() const override { return "updater"; }

  // Start-up fails only when the configuration state is absent or the settings do not read. An
  // unknown executable is kept as an error inside the context.
  base::Result<void> initialise(shell::App& app) override {
    auto configuration = app.state<const config::EmbeddedContext>();
    if (!configuration) return base::fail("the updater has no configuration");
    base::Result<std::filesystem::path> executable =
        options_.executable ? base::Result<std::filesystem::path>(*options_.executable) : current_executable();
    auto context = read_updater_context(*configuration, std::move(executable), current_arguments());
    if (!context) return std::unexpected(context.error());
    // Recovery runs only when both the executable and its install location are known, and before
    // any command could start a new install.
    if (context->executable) {
      if (auto location = install_location_for(*context->executable)) recover_interrupted_install(*location);
    }
    context_ = std::make_shared<const UpdaterContext>(std::move(*context));
    return {};
  }

  bool handle(shell::App& app, shell::Invocation& call) override {
    // Before a successful initialise, no command is claimed.
    if (!context_) return false;
    return handle_updater_command(app, context_, call);
  }

  [[nodiscard]] std::shared_ptr<const UpdaterContext> context() const { return context_; }

 private:
  UpdaterFacilityOptions options_;
  std::shared_ptr<const UpdaterContext> context_;  // set once, before the event loop starts
};

}  // namespace

std::unique_ptr<shell::Facility> make_updater_facility(UpdaterFacilityOptions options) {
  return std::make_unique<UpdaterFacility>(std::move(options));
}

std::shared_ptr<const UpdaterContext> updater_context(const shell::App& app) {
  // Null when no facility is registered under "updater" or when it is not this class.
  const auto* facility = dynamic_cast<const UpdaterFacility*>(app.facility("updater"));
  return facility ? facility->context() : nullptr;
}

}  // namespace update
