/*
 * Geometry helpers in physical desktop pixels: they test whether a point lies in a rectangle,
 * measure how much two rectangles overlap, and use these to pick the monitor that holds a point or
 * best covers a window. Coordinates are widened to 64 bits before adding sizes, so edges far from
 * the origin cannot overflow.
 */
#include "shell/monitors.h"

#include <algorithm>

#include "shell/backend.h"

namespace shell {

// Half-open test: the left and top edges are inside, the right and bottom edges are not. A monitor
// at x=0 with width 1920 holds x=1919 but not x=1920.
bool rect_contains(const PhysicalRect& rect, PhysicalPosition point) {
  const std::int64_t left = rect.position.x, top = rect.position.y;
  return point.x >= left && point.y >= top && point.x < left + std::int64_t{rect.size.width} &&
         point.y < top + std::int64_t{rect.size.height};
}

std::uint64_t intersection_area(const PhysicalRect& a, const PhysicalRect& b) {
  const std::int64_t left = std::max<std::int64_t>(a.position.x, b.position.x);
  const std::int64_t top = std::max<std::int64_t>(a.position.y, b.position.y);
  const std::int64_t right = std::min(std::int64_t{a.position.x} + a.size.width, std::int64_t{b.position.x} + b.size.width);
  const std::int64_t bottom =
      std::min(std::int64_t{a.position.y} + a.size.height, std::int64_t{b.position.y} + b.size.height);
  // Rectangles that only touch, or do not meet at all, share no area.
  if (right <= left || bottom <= top) return 0;
  return static_cast<std::uint64_t>(right - left) * static_cast<std::uint64_t>(bottom - top);
}

PhysicalRect monitor_rect(const Monitor& monitor) { return {monitor.position, monitor.size}; }

// Monitors are tried in list order, so if they overlap the first match wins.
std::optional<Monitor> monitor_containing(const std::vector<Monitor>& monitors, PhysicalPosition point) {
  for (const auto& monitor : monitors) {
    if (rect_contains(monitor_rect(monitor), point)) return monitor;
  }
  return std::nullopt;
}

std::optional<Monitor> monitor_overlapping_most(const std::vector<Monitor>& monitors, const PhysicalRect& rect) {
  std::optional<Monitor> best;
  std::uint64_t best_area = 0;
  for (const auto& monitor : monitors) {
    const std::uint64_t area = intersection_area(monitor_rect(monitor), rect);
    // A strict comparison keeps the earlier monitor on a tie and never picks one with zero
    // overlap, so the result is empty when nothing overlaps.
    if (area > best_area) {
      best_area = area;
      best = monitor;
    }
  }
  return best;
}

// Asks the backend for the current monitor list on each call.
std::optional<Monitor> Backend::monitor_from_point(PhysicalPosition point) const {
  return monitor_containing(available_monitors(), point);
}

}  // namespace shell
