#pragma once

#include <expected>
#include <string>
#include <utility>

namespace base {

// A failure as a value: the text is what callers show or pass on unchanged.
struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace base
