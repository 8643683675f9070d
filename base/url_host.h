#pragma once

// Host parsing for the URL parser: domains, IPv4, IPv6 and opaque hosts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base::url_host {

// Parses a host and returns its serialisation. `input` is percent-encoded UTF-8 (never empty
// for special URLs). `is_opaque` is true for non-special URLs.
[[nodiscard]] Result<std::string> parse_host(std::string_view input, bool is_opaque);

[[nodiscard]] Result<std::uint32_t> parse_ipv4(std::string_view input);
[[nodiscard]] Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);
[[nodiscard]] std::string serialize_ipv4(std::uint32_t address);
[[nodiscard]] std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

// True when the last label of a domain is a number, so the domain must parse as IPv4.
[[nodiscard]] bool ends_in_a_number(std::string_view domain);

}  // namespace base::url_host
