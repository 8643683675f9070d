/*
 * Turns shell position, size and monitor records into the JSON the page receives. Monitors use
 * camelCase keys, a null name when they have none, and a nested workArea object with a position
 * and a size.
 */
#include "bridge/window_records.h"

namespace bridge {

shell::Json position_json(shell::PhysicalPosition position) { return {{"x", position.x}, {"y", position.y}}; }

shell::Json size_json(shell::PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }

shell::Json monitor_json(const shell::Monitor& monitor) {
  return {
      {"name", monitor.name ? shell::Json(*monitor.name) : shell::Json(nullptr)},
      {"size", size_json(monitor.size)},
      {"position", position_json(monitor.position)},
      {"workArea", {{"position", position_json(monitor.work_area.position)}, {"size", size_json(monitor.work_area.size)}}},
      {"scaleFactor", monitor.scale_factor},
  };
}

}  // namespace bridge
