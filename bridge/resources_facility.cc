/*
 * Two facilities of the bridge: "resources" answers "close" through Resources::close and drops or
 * clears tables as their owners go, and the channel group answers "fetch" with fetch_channel_data.
 * Each handle returns false for commands it does not know and true once it has responded, error
 * answers included.
 */
#include "bridge/args.h"
#include "bridge/bridge_state.h"
#include "bridge/channel.h"
#include "bridge/names.h"
#include "bridge/facilities.h"
#include "shell/app.h"

namespace bridge {
namespace {

class ResourcesFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "resources"; }

  bool handle(shell::App& app, shell::Invocation& call) override {
    if (call.command != "close") return false;
    auto rid = Args(call).required<std::uint32_t>("rid");
    if (!rid) {
      call.respond(shell::answer_error(rid.error().message));
      return true;
    }
    auto closed = bridge_state(app).resources.close(call.webview_label, call.window_label, *rid);
    call.respond(closed ? shell::answer_ok() : shell::answer_error(closed.error().message));
    return true;
  }

  void on_window_event(shell::App& app, const shell::WindowEvent& event) override {
    if (event.kind != shell::WindowEvent::Kind::destroyed) return;
    // The destroyed label is dropped both as a web-view label and as a window label.
    bridge_state(app).resources.drop_webview(event.label);
    bridge_state(app).resources.drop_window(event.label);
  }

  void on_run_event(shell::App& app, const shell::RunEvent& event) override {
    // On exit only the application table is emptied; web-view and window tables go with their
    // destroyed events.
    if (event.kind == shell::RunEvent::Kind::exit) bridge_state(app).resources.app().clear();
  }
};

class ChannelFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return channel_group; }

  bool handle(shell::App&, shell::Invocation& call) override {
    if (call.command != "fetch") return false;
    call.respond(fetch_channel_data(call));
    return true;
  }
};

}  // namespace

std::unique_ptr<shell::Facility> make_resources_facility() { return std::make_unique<ResourcesFacility>(); }
std::unique_ptr<shell::Facility> make_channel_facility() { return std::make_unique<ChannelFacility>(); }

}  // namespace bridge
