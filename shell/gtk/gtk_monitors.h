#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "shell/records.h"

namespace shell::gtk {

// GDK measures in logical pixels; these records are physical: logical × the monitor's scale.
[[nodiscard]] Monitor monitor_record(GdkMonitor* monitor);
[[nodiscard]] std::vector<Monitor> display_monitors();
[[nodiscard]] std::optional<Monitor> display_primary_monitor();
[[nodiscard]] std::optional<Monitor> monitor_of_window(GdkWindow* window);
[[nodiscard]] PhysicalPosition pointer_position();

}  // namespace shell::gtk
