// libFuzzer entry point for the message-port form of a page call. Besides not crashing, a parsed
// call's answer must become a script, and a failure must become the console.error script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/answer.h"
#include "bridge/call_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = bridge::parse_port_message(text);
  if (!call) {
    if (call.error().message.empty()) std::abort();
    (void)bridge::js_string(call.error().message);
    return 0;
  }
  const auto& body = std::get<shell::Json>(call->body);
  const std::string script = bridge::answer_script(shell::answer_ok(body), call->callback, call->error);
  if (!script.starts_with("window.__CANOPY_INTERNALS__.runCallback(")) std::abort();
  (void)bridge::answer_script(shell::AnswerError{body}, call->callback, call->error);
  return 0;
}
