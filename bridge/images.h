#pragma once

#include <memory>

#include "base/error.h"
#include "bridge/resources.h"
#include "shell/call.h"
#include "shell/records.h"

namespace shell {
class App;
}

namespace bridge {

// Images handed to a page are the shell's own image records (8-bit RGBA rows), so that tray
// icons and menu items take them directly.
using Image = shell::Icon;

// The largest image a page may make, in pixels (64 MiB of RGBA).
inline constexpr std::uint64_t max_image_pixels = 4096ULL * 4096ULL;

// An image record from its parts; fails for a zero or too large size and for RGBA bytes that are
// not width × height × 4.
[[nodiscard]] base::Result<Image> make_image(std::vector<std::uint8_t> rgba, std::uint64_t width, std::uint64_t height);

// The image under a resource id of the calling web view (its window's and the application's
// tables too); the invalid-resource-id text when there is none.
[[nodiscard]] base::Result<std::shared_ptr<const Image>> find_image(shell::App& app, const shell::Invocation& call,
                                                                    ResourceId rid);

}  // namespace bridge
