/*
 * Turns the two "ipc" transports into calls for handle_call: scheme requests answer through the
 * scheme responder, port messages answer by evaluating a script built by answer_script in the same
 * web view.
 */
#include "bridge/transports.h"

#include "bridge/answer.h"
#include "bridge/dispatch.h"
#include "shell/main_thread.h"

namespace bridge {

void handle_scheme_request(shell::App& app, shell::SchemeRequest request, shell::SchemeResponder respond) {
  // A CORS preflight is answered at once with 200 and no call is made.
  if (request.method == "OPTIONS") {
    shell::SchemeResponse response;
    response.status = 200;
    response.headers.emplace_back("Access-Control-Allow-Headers", "*");
    add_cors_headers(response);
    respond(std::move(response));
    return;
  }
  if (request.method != "POST") {
    respond(text_response(405, "only POST and OPTIONS are allowed"));
    return;
  }
  // Copied because the request is moved into the parser below.
  const std::string label = request.webview_label;
  if (!app.window(label)) {
    respond(text_response(500, "failed to acquire webview reference"));
    return;
  }
  auto call = parse_scheme_request(std::move(request));
  if (!call) {
    respond(text_response(500, call.error().message));
    return;
  }
  handle_call(app, label, std::move(*call),
              [respond = std::move(respond)](shell::CallAnswer answer) { respond(scheme_response(std::move(answer))); });
}

void handle_port_message(shell::App& app, const std::string& webview_label, const std::string& message) {
  auto window = app.window(webview_label);
  if (!window) return;
  auto call = parse_port_message(message);
  if (!call) {
    // A message that does not parse gets no answer; its error only reaches the page console.
    window->evaluate_script("console.error(" + js_string(call.error().message) + ")");
    return;
  }
  call->origin = window->on_main().webview().url();
  // Copied before the call is moved into handle_call.
  const std::uint32_t callback = call->callback;
  const std::uint32_t error = call->error;
  // The answer may come after the window has gone: it looks the web view up again and is dropped
  // when there is none.
  handle_call(app, webview_label, std::move(*call),
              [&app, webview_label, callback, error](shell::CallAnswer answer) {
                // The script is evaluated on the main thread through run_on_main, wherever the
                // answer arrives.
                shell::run_on_main([&app, webview_label, script = answer_script(answer, callback, error)] {
                  if (auto window = app.window(webview_label)) (void)window->on_main().webview().evaluate_script(script);
                });
              });
}

}  // namespace bridge
