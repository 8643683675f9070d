// libFuzzer entry point for the bridge scheme's request parser. The input is a request as text:
// the first line is the URL, the following lines up to an empty one are "Name: value" headers,
// the rest is the body. Besides not crashing, a parsed call must keep the ids its headers carry,
// and its answer must serialise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/answer.h"
#include "bridge/call_request.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

shell::SchemeRequest request_of(std::string_view text) {
  shell::SchemeRequest request;
  request.method = "POST";
  request.webview_label = "main";
  auto line_end = text.find('\n');
  request.uri = std::string(text.substr(0, line_end));
  text = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
  while (!text.empty()) {
    line_end = text.find('\n');
    std::string_view line = text.substr(0, line_end);
    text = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      request.headers.emplace_back(std::string(line), "");
    } else {
      std::string_view value = line.substr(colon + 1);
      if (value.starts_with(' ')) value.remove_prefix(1);
      request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
  }
  request.body.assign(text.begin(), text.end());
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  shell::SchemeRequest request = request_of(text);
  const std::string uri = request.uri;
  auto call = bridge::parse_scheme_request(std::move(request));
  if (!call) {
    check(!call.error().message.empty());
    (void)bridge::text_response(500, call.error().message);
    return 0;
  }
  check(call->command_key == bridge::command_key_from_uri(uri));
  check(bridge::find_header(call->headers, "Canopy-Invoke-Key") != nullptr);
  if (auto* json = std::get_if<shell::Json>(&call->body)) {
    (void)bridge::scheme_response(shell::answer_ok(*json));
    (void)bridge::answer_script(shell::answer_ok(*json), call->callback, call->error);
  } else {
    auto& bytes = std::get<shell::Bytes>(call->body);
    (void)bridge::answer_script(shell::AnswerRaw{bytes}, call->callback, call->error);
    (void)bridge::scheme_response(shell::AnswerRaw{std::move(bytes)});
  }
  return 0;
}
