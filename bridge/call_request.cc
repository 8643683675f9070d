/*
 * Turns the two call transports into one CallRequest: a POST on the bridge scheme, read from its
 * URI, headers and body, and a JSON text from a message port. Both paths need a command key, a
 * callback id, an error id and an invoke key. Both return the first failure as the error text. The
 * scheme path also reads the Origin header and decodes the body by its content type. The port path
 * instead reads an optional payload and string headers from an options object.
 */
#include "bridge/call_request.h"

#include <algorithm>
#include <charconv>

#include "base/json_reader.h"
#include "base/percent_encoding.h"
#include "base/url.h"
#include "bridge/names.h"

namespace bridge {
namespace {

// Case folding covers ASCII letters only, and strings of different lengths never compare equal, so
// "content-type" matches "Content-Type" but not "Content-Type ".
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Printable ASCII and tabs only.
bool is_header_string(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

// These are the HTTP token characters: letters, digits and this punctuation set. Both the type and
// the subtype of a MIME type must consist only of them.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim_http_whitespace(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The first header whose name matches wins, so later duplicates in the vector are never seen.
const std::string* header_in(const std::vector<std::pair<std::string, std::string>>& headers,
                             std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return &value;
  }
  return nullptr;
}

base::Result<std::uint32_t> read_id_header(const std::vector<std::pair<std::string, std::string>>& headers,
                                           std::string_view name) {
  const std::string* value = header_in(headers, name);
  if (!value) return base::fail("missing " + std::string(name) + " header");
  if (!is_header_string(*value)) return base::fail(std::string(name) + " header value must be a string");
  // from_chars accepts plain decimal digits only. "42" gives 42, while "+42", "-1", " 42", "42 "
  // and "4294967296" (out of range) all fail with the same numeric-string error.
  std::uint32_t id = 0;
  const char* end = value->data() + value->size();
  auto [at, status] = std::from_chars(value->data(), end, id);
  if (value->empty() || status != std::errc() || at != end) {
    return base::fail(std::string(name) + " header value must be a numeric string");
  }
  return id;
}

}  // namespace

const std::string* find_header(const std::map<std::string, std::string>& headers, std::string_view name) {
  // An exact-case key is found by the map's ordered lookup first. Only on a miss does the scan
  // compare every key ignoring case, and among several case variants it returns the first in map
  // order.
  if (auto exact = headers.find(std::string(name)); exact != headers.end()) return &exact->second;
  for (const auto& [key, value] : headers) {
    if (equal_ignoring_case(key, name)) return &value;
  }
  return nullptr;
}

base::Result<std::string> mime_essence(std::string_view text) {
  // Example: " Text/HTML ; charset=utf-8" gives type "Text" and subtype "HTML" (the text before
  // ';', trimmed), so the essence is "text/html". Space before the slash is not trimmed, so "text
  // /html" fails.
  text = trim_http_whitespace(text);
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return base::fail("unknown content type");
  std::string_view type = text.substr(0, slash);
  std::string_view rest = text.substr(slash + 1);
  std::string_view subtype = trim_http_whitespace(rest.substr(0, rest.find(';')));
  if (type.empty() || subtype.empty() || !std::ranges::all_of(type, is_token_char) ||
      !std::ranges::all_of(subtype, is_token_char)) {
    return base::fail("unknown content type");
  }
  std::string essence = std::string(type) + "/" + std::string(subtype);
  std::ranges::transform(essence, essence.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return essence;
}

std::string command_key_from_uri(std::string_view uri) {
  std::string_view path;
  if (auto url = base::parse_url(uri); url && !url->has_opaque_path()) {
    return base::replace_invalid_utf8(base::percent_decode(std::string_view(url->path).substr(url->path.empty() ? 0 : 1)));
  }
  // Not a parsable URL: take what follows the authority.
  auto scheme_end = uri.find("://");
  path = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
  auto slash = path.find('/');
  path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  path = path.substr(0, path.find_first_of("?#"));
  return base::replace_invalid_utf8(base::percent_decode(path));
}

base::Result<CallRequest> parse_scheme_request(shell::SchemeRequest request) {
  CallRequest call;
  call.command_key = command_key_from_uri(request.uri);

  // A missing Content-Type, or one with non-printable bytes, leaves this default. A printable one
  // that is not a MIME type fails the whole call.
  std::string content_type = "application/octet-stream";
  if (const std::string* value = header_in(request.headers, "Content-Type"); value && is_header_string(*value)) {
    auto essence = mime_essence(*value);
    if (!essence) return std::unexpected(essence.error());
    content_type = std::move(*essence);
  }

  // The checks run in a fixed order: content type, invoke key, Origin, callback id, error id, then
  // body. The page therefore sees the first failure in that order.
  const std::string* key = header_in(request.headers, invoke_key_header);
  if (!key) return base::fail("missing " + std::string(invoke_key_header) + " header");
  if (!is_header_string(*key)) return base::fail(std::string(invoke_key_header) + " header value must be a string");
  call.invoke_key = *key;

  const std::string* origin = header_in(request.headers, "Origin");
  if (!origin) return base::fail("missing Origin header");
  if (!is_header_string(*origin)) return base::fail("Origin header value must be a string");
  if (!base::parse_url(*origin)) return base::fail("Origin header is not a valid URL");
  call.origin = *origin;

  auto callback = read_id_header(request.headers, callback_header);
  if (!callback) return std::unexpected(callback.error());
  call.callback = *callback;
  auto error = read_id_header(request.headers, error_header);
  if (!error) return std::unexpected(error.error());
  call.error = *error;

  // A body that was not read whole never reaches a command.
  if (!request.body_error.empty()) return base::fail(std::move(request.body_error));
  if (content_type == "application/octet-stream") {
    call.body = std::move(request.body);
  } else if (content_type == "application/json") {
    // An empty JSON body becomes an empty object rather than a parse error.
    if (request.body.empty()) {
      call.body = shell::Json::object();
    } else {
      auto parsed = base::parse_json_strict(
          std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size()));
      if (!parsed) return std::unexpected(parsed.error());
      call.body = std::move(*parsed);
    }
  } else {
    return base::fail("content type " + content_type + " is not implemented");
  }

  // Headers move into the map last because the steps above read through pointers into
  // request.headers. The map keeps the first of several exact-case duplicates, and names that
  // differ only in case stay separate entries.
  for (auto& [name, value] : request.headers) call.headers.emplace(std::move(name), std::move(value));
  return call;
}

base::Result<CallRequest> parse_port_message(std::string_view text) {
  auto parsed = base::parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  const shell::Json& message = *parsed;
  // Each of cmd, callback, error and the invoke-key field must be present with the right type, or
  // the reader's error is returned.
  if (!message.is_object()) {
    return base::fail("invalid type: " + base::describe_json_value(message) + ", expected a call message");
  }
  CallRequest call;
  auto cmd = base::read_field<std::string>(message, "cmd");
  if (!cmd) return std::unexpected(cmd.error());
  call.command_key = std::move(*cmd);
  auto callback = base::read_field<std::uint32_t>(message, "callback");
  if (!callback) return std::unexpected(callback.error());
  call.callback = *callback;
  auto error = base::read_field<std::uint32_t>(message, "error");
  if (!error) return std::unexpected(error.error());
  call.error = *error;
  auto key = base::read_field<std::string>(message, invoke_key_field);
  if (!key) return std::unexpected(key.error());
  call.invoke_key = std::move(*key);

  auto payload = message.find("payload");
  // A missing payload becomes null, unlike an empty JSON scheme body, which becomes an empty
  // object.
  call.body = payload == message.end() ? shell::Json(nullptr) : *payload;

  auto options = message.find("options");
  // Absent or null options and headers are skipped. Any other non-object fails, and every header
  // value must be a JSON string.
  if (options != message.end() && !options->is_null()) {
    if (!options->is_object()) {
      return base::fail("invalid type: " + base::describe_json_value(*options) + ", expected call options");
    }
    auto headers = options->find("headers");
    if (headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) {
        return base::fail("invalid type: " + base::describe_json_value(*headers) + ", expected a map of headers");
      }
      for (const auto& [name, value] : headers->items()) {
        auto text = base::read_value<std::string>(value);
        if (!text) return std::unexpected(text.error());
        call.headers.emplace(name, std::move(*text));
      }
    }
  }
  return call;
}

}  // namespace bridge
