/*
 * Builds a headless shell application for integration tests and drives facility commands against
 * it. headless_app gives a HeadlessBackend, which shares the HeadlessRecord with the test, to the
 * builder. It installs the page bridge before the given facilities and builds with the fixed
 * test_context; a failed build leaves app empty, so callers must check it. call sends one
 * invocation for the "main" webview and window and waits on the backend until the respond callback
 * has filled the answer. ok_value and error_text then pick the JSON or the error side of that
 * answer.
 */
#pragma once

// A headless application with the page bridge and the facilities under test.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/install.h"
#include "shell/app.h"
#include "shell/headless/headless_backend.h"

namespace integration_test {

struct HeadlessApp {
  // Shared between the backend and the test, so the test can read what the backend recorded, such
  // as shown notifications.
  std::shared_ptr<shell::headless::HeadlessRecord> record = std::make_shared<shell::headless::HeadlessRecord>();
  std::unique_ptr<shell::App> app;
};

inline shell::AppContext test_context() {
  shell::AppContext context;
  context.product_name = "QORVAL";
  context.version = "0.21.0";
  context.identifier = "com.qorval.app";
  context.default_window_icon = {1, 1, {1, 2, 3, 255}};
  // Nested as deepLink, then desktop, then schemes, holding the one scheme qorval; the links in
  // the single-instance tests use that scheme.
  context.facility_settings = {{"deepLink", {{"desktop", {{"schemes", {"qorval"}}}}}}};
  return context;
}

inline HeadlessApp headless_app(std::vector<std::unique_ptr<shell::Facility>> facilities) {
  HeadlessApp made;
  shell::Builder builder(std::make_unique<shell::headless::HeadlessBackend>(made.record));
  bridge::install(builder);
  for (auto& facility : facilities) builder.facility(std::move(facility));
  auto built = builder.build(test_context());
  if (built) made.app = std::move(*built);
  return made;
}

// Calls a facility command and waits for its answer.
inline shell::CallAnswer call(shell::App& app, const std::string& facility, const std::string& command,
                              shell::Json arguments = shell::Json::object(), bool* handled = nullptr) {
  // Held through a shared_ptr captured by value, so a respond callback that runs after call has
  // returned still writes to live storage.
  auto answer = std::make_shared<std::optional<shell::CallAnswer>>();
  shell::Invocation invocation;
  invocation.command = command;
  invocation.body = std::move(arguments);
  invocation.webview_label = invocation.window_label = "main";
  invocation.respond = [answer](shell::CallAnswer given) { *answer = std::move(given); };
  // handle reports whether the command is known; an unknown command answers "not handled" at once,
  // with no wait.
  const bool known = app.facility(facility)->handle(app, invocation);
  if (handled) *handled = known;
  if (!known) return shell::answer_error("not handled");
  // The result of wait_for is ignored; if it gives up, the answer stays empty and value_or yields
  // "unanswered".
  shell::headless::HeadlessBackend::wait_for([&] { return answer->has_value(); });
  return answer->value_or(shell::answer_error("unanswered"));
}

inline std::optional<shell::Json> ok_value(const shell::CallAnswer& answer) {
  if (auto* json = std::get_if<shell::AnswerJson>(&answer)) return json->value;
  return std::nullopt;
}

inline std::optional<std::string> error_text(const shell::CallAnswer& answer) {
  // The error's payload is read as a JSON string.
  if (auto* error = std::get_if<shell::AnswerError>(&answer)) return error->value.get<std::string>();
  return std::nullopt;
}

}  // namespace integration_test
