/*
 * Packs a launch's working directory and arguments into one byte string and reads it back. The
 * directory comes first, then two zero bytes, then the arguments separated by single zero bytes.
 * encode_hand_off empties a directory that is not valid UTF-8 and passes each argument through
 * base::replace_invalid_utf8. parse_hand_off rejects the whole message when it is not valid UTF-8.
 */
#include "integration/handoff_message.h"

#include "base/percent_encoding.h"

namespace integration {

std::string encode_hand_off(std::string_view working_directory, const std::vector<std::string>& arguments) {
  std::string message = base::is_valid_utf8(working_directory) ? std::string(working_directory) : std::string();
  message.append(2, '\0');
  // Example: ("/home", {"app", "x"}) encodes to "/home\0\0app\0x". An empty argument list encodes
  // to "/home\0\0", which parses back as one empty argument.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i) message.push_back('\0');
    message += base::replace_invalid_utf8(arguments[i]);
  }
  return message;
}

std::optional<HandOff> parse_hand_off(std::string_view message) {
  if (!base::is_valid_utf8(message)) return std::nullopt;
  HandOff hand_off;
  std::string_view argument_text;
  // The first "\0\0" is the split point, so the directory ends at the first pair of zero bytes.
  if (const auto separator = message.find(std::string_view("\0\0", 2)); separator != std::string_view::npos) {
    hand_off.working_directory = message.substr(0, separator);
    argument_text = message.substr(separator + 2);
  }
  for (;;) {
    const auto end = argument_text.find('\0');
    hand_off.arguments.emplace_back(argument_text.substr(0, end));
    // The last piece runs to the end of the text, so n separators always give n + 1 arguments.
    if (end == std::string_view::npos) break;
    argument_text.remove_prefix(end + 1);
  }
  return hand_off;
}

}  // namespace integration
