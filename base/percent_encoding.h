#pragma once

#include <string>
#include <string_view>

namespace base {

// The percent-encode sets of URL parsing, each a superset of the one before it
// (except that `fragment` and `query` branch off `c0_control` separately).
enum class PercentEncodeSet {
  c0_control,       // C0 controls and everything above "~"
  fragment,         // c0_control plus space " < > `
  query,            // c0_control plus space " # < >
  special_query,    // query plus '
  path,             // query plus ? ^ ` { }
  userinfo,         // path plus / : ; = @ [ \ ] |
  component,        // userinfo plus $ % & + ,
  form_urlencoded,  // component plus ! ' ( ) ~
};

[[nodiscard]] bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// Appends `bytes` to `out`, writing each byte in `set` as "%XX" (upper-case hex).
// The input is taken as UTF-8 and encoded byte by byte, as it stands.
void append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set);
[[nodiscard]] std::string utf8_percent_encode(std::string_view bytes, PercentEncodeSet set);

// Turns each "%XX" (hex, either case) into its byte; anything else is kept. No UTF-8 check.
[[nodiscard]] std::string percent_decode(std::string_view input);

// True when `bytes` is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);
// `bytes` with each ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal
// invalid subpart, as browsers decode).
[[nodiscard]] std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace base
