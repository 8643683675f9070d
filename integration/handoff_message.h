#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace integration {

// What a second launch tells the running instance: its working directory and its command line
// (program path first).
struct HandOff {
  std::string working_directory;
  std::vector<std::string> arguments;
  bool operator==(const HandOff&) const = default;
};

// The working directory, two zero bytes, then the arguments separated by single zero bytes.
// Texts that are not valid UTF-8 are mended (a working directory is left out instead), so the
// receiver never drops the message for them.
[[nodiscard]] std::string encode_hand_off(std::string_view working_directory,
                                          const std::vector<std::string>& arguments);

// Nothing when the message is not valid UTF-8 as a whole. Without the two zero bytes, both the
// working directory and the argument text are empty, which gives one empty argument.
[[nodiscard]] std::optional<HandOff> parse_hand_off(std::string_view message);

}  // namespace integration
