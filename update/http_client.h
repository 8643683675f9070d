#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace update {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A transfer that moves less than one byte per second for this long is ended, whatever time-out
// is configured.
inline constexpr std::chrono::seconds default_stall_timeout{30};

// How one request is made. A fresh client is built from this for every request.
struct RequestSettings {
  HeaderList headers;
  std::optional<std::chrono::milliseconds> timeout;  // limits the whole request
  std::optional<std::string> proxy;                  // used for all schemes
  bool no_proxy = false;                             // switches every proxy off
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  bool allow_insecure_redirects = false;  // redirects may lead from https to http
  std::chrono::seconds stall_timeout = default_stall_timeout;  // counted from the request's start
};

struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // announced length, when valid
};

// Receives each data frame of a 2xx body in order; an error stops the transfer and is returned.
using BodySink = std::function<base::Result<void>(const ResponseHead&, std::span<const std::uint8_t>)>;

// GET with the given headers. The sink sees bodies of 2xx answers only; other answers are
// returned with their status and an unread body. Fails with the client's error text.
// When `answer_started` is given, it tells after a failure whether a 2xx answer had begun (the
// failure then lies in reading its body).
[[nodiscard]] base::Result<ResponseHead> http_get(const std::string& url,
                                                  const RequestSettings& settings,
                                                  const BodySink& sink,
                                                  bool* answer_started = nullptr);

// The User-Agent sent by the updater.
[[nodiscard]] std::string updater_user_agent();

// Header names must be HTTP tokens; values may hold no control character but tab.
[[nodiscard]] base::Result<void> validate_header(std::string_view name, std::string_view value);

[[nodiscard]] bool has_header(const HeaderList& headers, std::string_view name);

// Content-Length as announced: visible ASCII, an optional "+", a decimal number in 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view value);

// "404 Not Found": the status code and its reason phrase.
[[nodiscard]] std::string status_text(long status);

}  // namespace update
