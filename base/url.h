#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/percent_encoding.h"

namespace base {

// A parsed URL. Every field holds its final, serialised form.
struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username, password;
  // Serialised host: a domain, "[v6]", a dotted IPv4 address, an opaque host,
  // or "" (the empty host). Null when the URL has no host.
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // null when absent or the scheme's default
  // An opaque path (opaque_path true), or the segments, each written as "/" + segment.
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query, fragment;  // without "?" / "#"

  [[nodiscard]] bool is_special() const;
  [[nodiscard]] bool has_opaque_path() const { return opaque_path; }
  [[nodiscard]] bool has_credentials() const { return !username.empty() || !password.empty(); }
  // The path segments of a non-opaque path (empty for an opaque path).
  [[nodiscard]] std::vector<std::string_view> path_segments() const;

  [[nodiscard]] std::string href() const;
  [[nodiscard]] std::string href_without_fragment() const;
  // ASCII serialisation of the origin; "null" for an opaque origin.
  [[nodiscard]] std::string origin() const;

  // Getters of the URL interface.
  [[nodiscard]] std::string protocol() const;  // "https:"
  [[nodiscard]] std::string username_component() const { return username; }
  [[nodiscard]] std::string password_component() const { return password; }
  [[nodiscard]] std::string host_component() const;  // hostname plus ":port" when there is a port
  [[nodiscard]] std::string hostname() const;
  [[nodiscard]] std::string port_component() const;  // "" or the decimal port
  [[nodiscard]] std::string pathname() const;
  [[nodiscard]] std::string search() const;  // "" or "?" + query
  [[nodiscard]] std::string hash() const;    // "" or "#" + fragment

  [[nodiscard]] std::optional<std::uint16_t> port_or_known_default() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// The default port of a special scheme (null for "file" and any other scheme).
[[nodiscard]] std::optional<std::uint16_t> default_port_for_scheme(std::string_view scheme);
[[nodiscard]] bool is_special_scheme(std::string_view scheme);

// Parses `input`, resolving it against `base` when given. Never throws.
[[nodiscard]] Result<Url> parse_url(std::string_view input, const Url* base = nullptr);
// Parses `input` against the URL text `base`; fails when either does not parse.
[[nodiscard]] Result<Url> parse_url(std::string_view input, std::string_view base);

// Domain to ASCII (UTS #46 through ICU). `domain` is UTF-8; invalid bytes count as U+FFFD.
[[nodiscard]] Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace base
