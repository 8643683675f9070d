#pragma once

#include <cstdint>
#include <string>

#include "shell/call.h"
#include "shell/records.h"

namespace bridge {

// JSON text of a value; invalid UTF-8 in strings is replaced rather than failing.
[[nodiscard]] std::string json_text(const shell::Json& value);

// A text as a JavaScript string literal (JSON form).
[[nodiscard]] std::string js_string(std::string_view text);

// The answer as the bridge scheme's HTTP response (status 200, with the CORS headers).
[[nodiscard]] shell::SchemeResponse scheme_response(shell::CallAnswer answer);

// A plain-text response of the bridge scheme (with the CORS headers).
[[nodiscard]] shell::SchemeResponse text_response(int status, std::string text);

// The CORS headers every response of the bridge scheme carries.
void add_cors_headers(shell::SchemeResponse& response);

// The value as it is inserted into a page script: JSON text, or a JSON.parse call on a
// single-quoted literal for objects and arrays longer than 10240 bytes.
[[nodiscard]] std::string script_value(std::string json);

// The script that settles a call's promise in the page.
[[nodiscard]] std::string answer_script(const shell::CallAnswer& answer, std::uint32_t callback,
                                        std::uint32_t error);

// "window.__CANOPY_INTERNALS__.runCallback(id, value)".
[[nodiscard]] std::string run_callback_script(std::uint32_t id, std::string_view value);

}  // namespace bridge
