#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "shell/call.h"
#include "shell/records.h"

namespace bridge {

// A page call after either transport has been parsed.
struct CallRequest {
  std::string command_key;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string origin;  // custom scheme: the Origin header; message port: the web view's address
  std::variant<shell::Json, shell::Bytes> body = shell::Json::object();
  std::map<std::string, std::string> headers;
  std::string invoke_key;
};

// Parses a POST on the bridge scheme; the error is the text the page receives with status 500.
[[nodiscard]] base::Result<CallRequest> parse_scheme_request(shell::SchemeRequest request);

// Parses a message-port text. The origin is left empty for the caller to fill in.
[[nodiscard]] base::Result<CallRequest> parse_port_message(std::string_view text);

// The command key named by a bridge URL: its path without the leading "/", percent-decoded.
[[nodiscard]] std::string command_key_from_uri(std::string_view uri);

// Header lookup ignoring the case of the name.
[[nodiscard]] const std::string* find_header(const std::map<std::string, std::string>& headers,
                                             std::string_view name);

// The essence ("type/subtype", lower case) of a MIME type text, or an error when it is not one.
[[nodiscard]] base::Result<std::string> mime_essence(std::string_view text);

}  // namespace bridge
