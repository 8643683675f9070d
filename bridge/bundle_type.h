#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// The executable carries a marker that a packaging step overwrites with the kind of package it
// made: the text `bundle_marker_prefix` followed by a field of `bundle_marker_field_size` bytes,
// which holds the kind ("deb", "rpm", "appimage", "msi" or "nsis") ended by a NUL byte. A build
// that no packaging step touched leaves the field as built, and has no kind.
//
// To record "deb" in an executable, find the one place of the prefix and write "deb" and a NUL
// right after it:
//   offset=$(grep -obUaF 'QORVAL_BUNDLE_KIND=' qorval | cut -d: -f1)
//   printf 'deb\0' | dd of=qorval bs=1 seek=$((offset + 19)) conv=notrunc status=none
inline constexpr std::size_t bundle_marker_field_size = 16;

// The kind this executable records, or none.
[[nodiscard]] std::optional<std::string> bundle_type();

// The kind a marker field holds: a known kind ended by NUL; anything else is none.
[[nodiscard]] std::optional<std::string> bundle_type_of_field(std::string_view field);

}  // namespace bridge
