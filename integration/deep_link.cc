#include "integration/deep_link.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "base/url.h"
#include "bridge/answer.h"
#include "bridge/events.h"
#include "shell/command_line.h"
#include "shell/runtime.h"

namespace integration {
namespace {

constexpr const char* new_url_event = "deep-link://new-url";

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The text before the first ":", as the URL parser would read the scheme (leading blanks and
// control characters are stripped first); empty when there is none.
std::string scheme_of(std::string_view argument) {
  while (!argument.empty() && static_cast<unsigned char>(argument.front()) <= 0x20) argument.remove_prefix(1);
  const auto colon = argument.find(':');
  if (colon == std::string_view::npos) return {};
  return lower(std::string(argument.substr(0, colon)));
}

class DeepLinkFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "deep-link"; }

  base::Result<void> initialise(shell::App& app) override {
    schemes_ = claimed_schemes(app.context());
    return {};
  }

  void on_run_event(shell::App& app, const shell::RunEvent& event) override {
    if (event.kind == shell::RunEvent::Kind::ready) {
      if (auto urls = opened_urls(shell::command_line(), schemes_)) app.open_urls(std::move(*urls));
      return;
    }
    if (event.kind != shell::RunEvent::Kind::opened) return;
    bridge::emit(app, new_url_event, shell::Json(event.urls));
    std::lock_guard lock(state_->mutex);
    state_->current = event.urls;
  }

  bool handle(shell::App&, shell::Invocation& call) override {
    if (call.command == "get_current") {
      shell::spawn([state = state_, respond = std::move(call.respond)] {
        std::optional<std::vector<std::string>> current;
        {
          std::lock_guard lock(state->mutex);
          current = state->current;
        }
        respond(shell::answer_ok(current ? shell::Json(*current) : shell::Json(nullptr)));
      });
      return true;
    }
    if (call.command == "register" || call.command == "unregister" || call.command == "is_registered") {
      call.respond(shell::answer_error("unsupported platform"));
      return true;
    }
    return false;
  }

 private:
  struct State {
    std::mutex mutex;
    std::optional<std::vector<std::string>> current;  // nothing until the first delivery
  };
  std::vector<std::string> schemes_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

std::vector<std::string> claimed_schemes(const shell::AppContext& context) {
  std::vector<std::string> schemes;
  const auto& settings = context.facility_settings;
  if (!settings.is_object() || !settings.contains("deepLink")) return schemes;
  const auto& desktop = settings["deepLink"];
  if (!desktop.is_object() || !desktop.contains("desktop") || !desktop["desktop"].is_object()) return schemes;
  const auto& listed = desktop["desktop"].value("schemes", shell::Json::array());
  if (!listed.is_array()) return schemes;
  for (const auto& scheme : listed) {
    if (scheme.is_string()) schemes.push_back(lower(scheme.get<std::string>()));
  }
  return schemes;
}

std::optional<std::vector<std::string>> opened_urls(const std::vector<std::string>& command_line,
                                                    const std::vector<std::string>& schemes) {
  std::optional<std::vector<std::string>> urls;
  for (std::size_t i = 1; i < command_line.size(); ++i) {
    if (std::ranges::find(schemes, scheme_of(command_line[i])) == schemes.end()) continue;
    if (!urls) urls.emplace();
    if (auto url = base::parse_url(command_line[i])) urls->push_back(url->href());
  }
  return urls;
}

std::unique_ptr<shell::Facility> make_deep_link_facility() { return std::make_unique<DeepLinkFacility>(); }

void subscribe_deep_link_handler(shell::App& app) {
  bridge::listen(
      app, new_url_event,
      [&app](const bridge::Event& event) { bridge::emit(app, "deep-link", shell::Json(bridge::json_text(event.payload))); },
      bridge::EventTarget{bridge::EventTarget::Kind::app, {}});
}

}  // namespace integration
