/*
 * Runs a parsed page call. It checks the invoke key, then the embedded context's access gate for
 * the call's origin and web view. "plugin:" keys are then routed to a named facility. Other keys
 * go to the program's command table and then to the test commands. Every answer passes through a
 * wrapper that forwards only the first.
 */
#include "bridge/dispatch.h"

#include <atomic>
#include <cstdio>

#include "base/url.h"
#include "bridge/invoke_key.h"
#include "bridge/test_commands.h"
#include "config/access_gate.h"
#include "config/call_origin.h"
#include "config/embedded_context.h"

namespace bridge {
namespace {

// Passes the first answer on; later ones are dropped.
Responder answer_once(Responder respond) {
  // The flag sits behind a shared_ptr so every copy of the std::function shares it. exchange lets
  // exactly one caller, on any thread, pass its answer on.
  return [respond = std::move(respond), answered = std::make_shared<std::atomic<bool>>(false)](
             shell::CallAnswer answer) {
    if (!answered->exchange(true)) respond(std::move(answer));
  };
}

// Moves the body and headers out of the request, so it must run once per call and the request is
// not read afterwards.
shell::Invocation make_invocation(std::string command, CallRequest& request, const std::string& label,
                                  const Responder& respond) {
  shell::Invocation call;
  call.command = std::move(command);
  call.body = std::move(request.body);
  call.headers = std::move(request.headers);
  call.webview_label = label;
  call.window_label = label;
  call.respond = respond;
  return call;
}

// Page-supplied text made safe for a diagnostic line.
std::string printable(std::string_view text) {
  std::string out;
  // Output is capped at 200 bytes. Every byte outside printable ASCII, including each byte of a
  // UTF-8 sequence, becomes '?'.
  for (char c : text.substr(0, 200)) out.push_back(c >= 0x20 && c <= 0x7e ? c : '?');
  return out;
}

config::CallOrigin origin_of(const std::string& origin, const config::EmbeddedContext* context) {
  auto url = base::parse_url(origin);
  // An unparsable Origin is treated as about:blank. With no embedded context, every origin counts
  // as foreign.
  if (!url) url = base::parse_url("about:blank");
  if (!context) return {config::OriginKind::foreign, std::move(*url)};
  return config::classify_origin(*url, context->settings.frontend_address);
}

}  // namespace

void handle_call(shell::App& app, const std::string& webview_label, CallRequest request, Responder raw_respond) {
  auto context = app.state<const config::EmbeddedContext>();
  const config::CallOrigin origin = origin_of(request.origin, context.get());

  if (!invoke_key_matches(request.invoke_key)) {
    std::fprintf(stderr, "bridge: dropped a call to `%s` from web view `%s`: the invoke key does not match\n",
                 printable(request.command_key).c_str(), printable(webview_label).c_str());
    return;
  }
  const Responder respond = answer_once(std::move(raw_respond));

  if (!context) {
    respond(shell::answer_error("Command " + request.command_key + " not allowed by ACL"));
    return;
  }
  auto grants = config::check_access(context->access_tables, request.command_key, webview_label,
                                     std::string_view(webview_label), origin);
  if (!grants) {
    respond(shell::answer_error(grants.error().message));
    return;
  }

  const std::string& key = request.command_key;
  if (key.starts_with("plugin:")) {
    // Example: "plugin:event|listen" gives group "event" and command "listen". Anything after a
    // second '|' is dropped, and "plugin:event" gives an empty command.
    std::string_view rest = std::string_view(key).substr(7);
    const auto bar = rest.find('|');
    std::string group(rest.substr(0, bar));
    std::string command;
    if (bar != std::string_view::npos) {
      std::string_view after = rest.substr(bar + 1);
      command = std::string(after.substr(0, after.find('|')));
    }
    shell::Facility* facility = app.facility(group);
    if (!facility) {
      respond(shell::answer_error("plugin " + group + " not found"));
      return;
    }
    auto call = make_invocation(command, request, webview_label, respond);
    if (!facility->handle(app, call)) respond(shell::answer_error("Command " + command + " not found"));
    return;
  }

  auto call = make_invocation(key, request, webview_label, respond);
  // The program's table is tried before the test commands; a key that neither handles is answered
  // "not found".
  if (!app.dispatch_program_command(call) && !dispatch_test_command(app, call)) respond(shell::answer_error("Command " + key + " not found"));
}

}  // namespace bridge
