/*
 * Splits the NUL-separated contents of /proc/self/cmdline into one string per argument; if the
 * file cannot be read, the list is empty.
 */
#include "shell/command_line.h"

#include <fstream>
#include <iterator>

namespace shell {

std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\0', start);
    const auto stop = end == std::string::npos ? text.size() : end;
    arguments.push_back(text.substr(start, stop - start));
    // "a\0\0b\0" gives "a", "" and "b", with no empty entry after the final NUL.
    start = stop + 1;
  }
  return arguments;
}

}  // namespace shell
