/*
 * Moves state between a shell window and a WindowStateRecord for the kinds chosen by a flag set.
 * capture and capture_fresh read the window, and both use store_geometry for size and position.
 * apply writes a record back in a fixed order: decorations, position, size, maximise, fullscreen,
 * then show. It places the window only when rectangle_on_monitor, built on inside, finds the saved
 * rectangle on a monitor.
 */
#include "window/state_window.h"

namespace window_state {
namespace {

// The bounds are computed in 64 bits so that an int32 position plus a uint32 size cannot overflow.
// For a 1920×1080 monitor at (0,0), the point (1919,0) is inside and (1920,0) is not.
bool inside(std::int64_t x, std::int64_t y, const shell::Monitor& monitor) {
  const std::int64_t left = monitor.position.x;
  const std::int64_t top = monitor.position.y;
  return x >= left && x < left + monitor.size.width && y >= top && y < top + monitor.size.height;
}

bool has(std::uint32_t flags, StateFlag flag) { return (flags & flag) != 0; }

// Reads the size and position kinds in `flags` into the record; a size with a zero side only
// when `keep_zero_size`.
void store_geometry(const shell::WindowImpl& window, WindowStateRecord& record, std::uint32_t flags,
                    bool keep_zero_size) {
  if (has(flags, StateFlag::size)) {
    const shell::PhysicalSize size = window.inner_size();
    if (keep_zero_size || (size.width != 0 && size.height != 0)) {
      record.width = size.width;
      record.height = size.height;
    }
  }
  if (has(flags, StateFlag::position)) {
    const shell::PhysicalPosition position = window.outer_position();
    record.x = position.x;
    record.y = position.y;
  }
}

}  // namespace

bool rectangle_on_monitor(shell::PhysicalPosition position, shell::PhysicalSize size,
                          const shell::Monitor& monitor) {
  const std::int64_t left = position.x;
  const std::int64_t top = position.y;
  const std::int64_t right = left + size.width;
  const std::int64_t bottom = top + size.height;
  return inside(left, top, monitor) || inside(right, top, monitor) || inside(left, bottom, monitor) ||
         inside(right, bottom, monitor);
}

void capture(const shell::WindowImpl& window, WindowStateRecord& record, std::uint32_t flags) {
  const bool geometry = has(flags, StateFlag::size) || has(flags, StateFlag::position);
  // The window's maximised state is queried only when geometry or the maximized kind is requested.
  // In every other case it stays false.
  const bool maximized = (geometry || has(flags, StateFlag::maximized)) && window.is_maximized();
  const bool minimized = geometry && window.is_minimized();

  if (has(flags, StateFlag::maximized)) record.maximized = maximized;
  if (has(flags, StateFlag::fullscreen)) record.fullscreen = window.is_fullscreen();
  if (has(flags, StateFlag::decorations)) record.decorated = window.is_decorated();
  if (has(flags, StateFlag::visible)) record.visible = window.is_visible();
  // While the window is minimised or maximised, the record keeps the earlier size and position. A
  // maximised window therefore restores to its normal bounds.
  if (!minimized && !maximized) store_geometry(window, record, flags, false);
}

WindowStateRecord capture_fresh(const shell::WindowImpl& window, std::uint32_t flags) {
  WindowStateRecord record;
  // The size and position bits are cleared so that capture stores no geometry. store_geometry then
  // reads both unconditionally and keeps a zero size.
  capture(window, record, flags & ~(StateFlag::size | StateFlag::position));
  store_geometry(window, record, flags, true);
  return record;
}

void apply(shell::WindowImpl& window, const WindowStateRecord& record, std::uint32_t flags,
           const std::vector<shell::Monitor>& monitors) {
  if (has(flags, StateFlag::decorations)) window.set_decorations(record.decorated);
  if (has(flags, StateFlag::position)) {
    const shell::PhysicalPosition saved{record.x, record.y};
    const shell::PhysicalSize size{record.width, record.height};
    for (const auto& monitor : monitors) {
      // The on-monitor test always uses x and y, even when prev_x and prev_y are what gets
      // applied. If no monitor matches, or the list is empty, the position is left unchanged.
      if (!rectangle_on_monitor(saved, size, monitor)) continue;
      window.set_position(record.maximized ? shell::PhysicalPosition{record.prev_x, record.prev_y} : saved);
      break;
    }
  }
  if (has(flags, StateFlag::size)) window.set_inner_size({record.width, record.height});
  if (has(flags, StateFlag::maximized) && record.maximized) window.maximize();
  if (has(flags, StateFlag::fullscreen)) window.set_fullscreen(record.fullscreen);
  if (has(flags, StateFlag::visible) && record.visible) show_and_focus(window);
}

void show_and_focus(shell::WindowImpl& window) {
  window.show();
  window.focus();
}

}  // namespace window_state
