#pragma once

#include <cstdint>
#include <vector>

#include "shell/backend.h"
#include "window/state_file.h"

namespace window_state {

// Whether a saved rectangle lies on a monitor: at least one of its four corners falls inside
// the monitor's half-open area. A rectangle that covers the monitor with no corner inside it
// does not count.
[[nodiscard]] bool rectangle_on_monitor(shell::PhysicalPosition position, shell::PhysicalSize size,
                                        const shell::Monitor& monitor);

// Stores the window's current state into the record for the kinds in `flags`. Size and position
// are left alone while the window is minimised or maximised, and a zero size is never stored.
void capture(const shell::WindowImpl& window, WindowStateRecord& record, std::uint32_t flags);

// A record for a window that has none saved: like capture on the default record, but size and
// position are read whatever the window's state, and stored as read.
[[nodiscard]] WindowStateRecord capture_fresh(const shell::WindowImpl& window, std::uint32_t flags);

// Applies a saved record to the window for the kinds in `flags`. The position is applied only
// when the saved rectangle lies on one of `monitors`; a maximised window goes to its position
// before the maximise. A record with "visible" false never hides the window.
void apply(shell::WindowImpl& window, const WindowStateRecord& record, std::uint32_t flags,
           const std::vector<shell::Monitor>& monitors);

// Shows the window and gives it focus.
void show_and_focus(shell::WindowImpl& window);

}  // namespace window_state
