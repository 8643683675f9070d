/*
 * Turns a shell call answer into either an HTTP response for the bridge scheme or a page script
 * that calls runCallback with the value. Both paths serialize JSON through json_text. A raw byte
 * answer goes out unchanged over HTTP but becomes a JavaScript array of decimal numbers in a
 * script. In scripts, large objects and arrays are wrapped in JSON.parse over a literal from
 * single_quoted, unless that literal passes max_string_literal. Error answers carry "error" in
 * response_header over HTTP and settle through the error callback id in scripts.
 */
#include "bridge/answer.h"

#include "bridge/names.h"

namespace bridge {
namespace {

constexpr std::size_t json_parse_threshold = 10240;
// Upper bound on the quoted literal's length; a longer literal is dropped and the plain JSON text
// is inserted instead.
constexpr std::size_t max_string_literal = 1'073'741'821;

std::string byte_array_text(const shell::Bytes& bytes) {
  std::string text;
  // Each byte needs at most three digits and a comma, plus the two brackets, so this reserve
  // covers the worst case.
  text.reserve(bytes.size() * 4 + 2);
  text.push_back('[');
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text.push_back(',');
    unsigned value = bytes[i];
    int n = 0;
    // Digits come out lowest first and are pushed back in reverse; the do-while makes a zero byte
    // print "0". Bytes {7, 200} give "[7,200]".
    do {
      digits[n++] = char('0' + value % 10);
      value /= 10;
    } while (value);
    while (n) text.push_back(digits[--n]);
  }
  text.push_back(']');
  return text;
}

// Escapes JSON text for a single-quoted JavaScript literal.
std::string single_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 16);
  out.push_back('\'');
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // The bytes E2 80 A8 and E2 80 A9 are the UTF-8 encodings of U+2028 and U+2029; any other
      // sequence starting with E2 is copied as is.
      case '\xe2':
        // U+2028 and U+2029 end a line in older engines.
        if (i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
          out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
          i += 2;
          break;
        }
        out.push_back(c);
        break;
      default: out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace

std::string json_text(const shell::Json& value) {
  // Compact output with no indentation; ensure_ascii is off, so non-ASCII text stays as UTF-8
  // bytes.
  return value.dump(-1, ' ', false, shell::Json::error_handler_t::replace);
}

// Wrapping the text in a JSON string makes its dump a double-quoted literal with JSON escapes.
std::string js_string(std::string_view text) { return json_text(shell::Json(std::string(text))); }

void add_cors_headers(shell::SchemeResponse& response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", std::string(response_header));
}

shell::SchemeResponse text_response(int status, std::string text) {
  shell::SchemeResponse response;
  response.status = status;
  response.content_type = "text/plain";
  response.body.assign(text.begin(), text.end());
  add_cors_headers(response);
  return response;
}

shell::SchemeResponse scheme_response(shell::CallAnswer answer) {
  shell::SchemeResponse response;
  response.status = 200;
  add_cors_headers(response);
  // Raw bytes skip JSON entirely, yet response_header still marks them "ok".
  if (auto* raw = std::get_if<shell::AnswerRaw>(&answer)) {
    response.content_type = "application/octet-stream";
    response.headers.emplace_back(std::string(response_header), "ok");
    response.body = std::move(raw->bytes);
    return response;
  }
  const bool ok = std::holds_alternative<shell::AnswerJson>(answer);
  const shell::Json& value = ok ? std::get<shell::AnswerJson>(answer).value : std::get<shell::AnswerError>(answer).value;
  std::string text = json_text(value);
  response.content_type = "application/json";
  response.headers.emplace_back(std::string(response_header), ok ? "ok" : "error");
  response.body.assign(text.begin(), text.end());
  return response;
}

std::string script_value(std::string json) {
  // The size test runs first, so front() is only read on non-empty text.
  if (json.size() > json_parse_threshold && (json.front() == '{' || json.front() == '[')) {
    std::string literal = single_quoted(json);
    if (literal.size() <= max_string_literal) return "JSON.parse(" + literal + ")";
  }
  return json;
}

std::string run_callback_script(std::uint32_t id, std::string_view value) {
  std::string script;
  script.reserve(value.size() + 64);
  script.append(internals_object).append(".runCallback(").append(std::to_string(id)).append(", ");
  script.append(value).append(")");
  return script;
}

std::string answer_script(const shell::CallAnswer& answer, std::uint32_t callback, std::uint32_t error) {
  if (const auto* raw = std::get_if<shell::AnswerRaw>(&answer)) {
    return run_callback_script(callback, script_value(byte_array_text(raw->bytes)));
  }
  if (const auto* json = std::get_if<shell::AnswerJson>(&answer)) {
    return run_callback_script(callback, script_value(json_text(json->value)));
  }
  // An answer that is neither raw nor JSON is an error answer and is passed to the error callback
  // id instead of the success one.
  return run_callback_script(error, script_value(json_text(std::get<shell::AnswerError>(answer).value)));
}

}  // namespace bridge
