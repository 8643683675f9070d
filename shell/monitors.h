#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/records.h"

namespace shell {

[[nodiscard]] bool rect_contains(const PhysicalRect& rect, PhysicalPosition point);
// The area two rectangles share, in square physical pixels (0 when they do not meet).
[[nodiscard]] std::uint64_t intersection_area(const PhysicalRect& a, const PhysicalRect& b);
[[nodiscard]] PhysicalRect monitor_rect(const Monitor& monitor);

// The monitor whose area holds the point, if any.
[[nodiscard]] std::optional<Monitor> monitor_containing(const std::vector<Monitor>& monitors, PhysicalPosition point);
// The monitor that shares the largest area with the rectangle, if any shares some.
[[nodiscard]] std::optional<Monitor> monitor_overlapping_most(const std::vector<Monitor>& monitors,
                                                              const PhysicalRect& rect);

}  // namespace shell
