#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

// A semantic version (semver 2.0.0). Identifiers are kept as written.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build-metadata identifiers

  // Canonical text: MAJOR.MINOR.PATCH[-PRE][+BUILD].
  std::string to_string() const;

  bool operator==(const Version&) const = default;
};

// Strict parse: no leading "v", no whitespace, no leading zeros in numeric
// core or pre-release parts, no empty identifiers.
[[nodiscard]] Result<Version> parse_version(std::string_view text);

// Semver precedence; build metadata is ignored.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

// Precedence, then build metadata as the final tie-break: identifiers in order,
// numeric by value (more leading zeros greater when equal), numeric below
// alphanumeric, alphanumeric by bytes, more identifiers greater.
std::strong_ordering compare_with_build(const Version& a, const Version& b);

// True when any part differs, build metadata included.
bool differs(const Version& a, const Version& b);

}  // namespace base
