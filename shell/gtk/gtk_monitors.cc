/*
 * Turns GDK's monitor queries into Monitor records measured in physical pixels. Each helper finds
 * a GdkMonitor: every monitor of the default display, the primary monitor, or the one holding a
 * window. It then hands that monitor to monitor_record, which multiplies both the geometry and the
 * work area by the monitor's integer scale factor. The pointer position is scaled the same way, by
 * the monitor under it. With no default display, or when GDK returns no monitor, the helpers
 * return an empty list, nullopt or the origin.
 */
#include "shell/gtk/gtk_monitors.h"

#include <cmath>

namespace shell::gtk {

namespace {

// Scales a logical rectangle by an integer factor. A negative width or height is clamped to zero
// before the unsigned cast. For example, {10, 20, 800, 600} at scale 2 becomes position (20, 40)
// and size 1600×1200.
PhysicalRect physical(const GdkRectangle& logical, int scale) {
  return {{logical.x * scale, logical.y * scale},
          {static_cast<std::uint32_t>(std::max(0, logical.width * scale)),
           static_cast<std::uint32_t>(std::max(0, logical.height * scale))}};
}

}  // namespace

Monitor monitor_record(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{}, work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  Monitor record;
  // The model string may be null, which leaves the name at its default.
  if (const char* model = gdk_monitor_get_model(monitor)) record.name = model;
  const PhysicalRect area = physical(geometry, scale);
  record.position = area.position;
  record.size = area.size;
  record.work_area = physical(work_area, scale);
  record.scale_factor = scale;
  return record;
}

std::vector<Monitor> display_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) monitors.push_back(monitor_record(monitor));
  }
  return monitors;
}

std::optional<Monitor> display_primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  return monitor_record(monitor);
}

std::optional<Monitor> monitor_of_window(GdkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display && window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
  if (!monitor) return std::nullopt;
  return monitor_record(monitor);
}

PhysicalPosition pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return {};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The position is logical, so it takes the scale of the monitor under that point, or 1 when no
  // monitor lies there; (100, 50) on a scale-2 monitor reports (200, 100).
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {x * scale, y * scale};
}

}  // namespace shell::gtk
