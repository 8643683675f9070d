#include "bridge/bundle_type.h"

#include <array>

namespace bridge {
namespace {

// The prefix and an unset field, read through a volatile pointer so that the compiler cannot fold
// the built value in. Not const: the debugging information would carry a second copy of a
// constant's value, and the marker must be the only place of its prefix in the file.
[[gnu::used]] char bundle_marker[] = "QORVAL_BUNDLE_KIND=________________";
constexpr std::size_t prefix_size = sizeof("QORVAL_BUNDLE_KIND=") - 1;
static_assert(sizeof(bundle_marker) == prefix_size + bundle_marker_field_size + 1);

constexpr std::string_view known_kinds[] = {"deb", "rpm", "appimage", "msi", "nsis"};

}  // namespace

std::optional<std::string> bundle_type_of_field(std::string_view field) {
  const auto end = field.find('\0');
  if (end == std::string_view::npos) return std::nullopt;  // unset, or not ended
  const std::string_view kind = field.substr(0, end);
  for (auto known : known_kinds) {
    if (kind == known) return std::string(kind);
  }
  return std::nullopt;
}

std::optional<std::string> bundle_type() {
  const volatile char* field = bundle_marker + prefix_size;
  std::array<char, bundle_marker_field_size> copy{};
  for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = field[i];
  return bundle_type_of_field(std::string_view(copy.data(), copy.size()));
}

}  // namespace bridge
