#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace window_state {

// Kinds of window state, as a bit set; the page sees the same names and values.
enum StateFlag : std::uint32_t {
  size = 1,
  position = 2,
  maximized = 4,
  visible = 8,
  decorations = 16,
  fullscreen = 32,
};
inline constexpr std::uint32_t all_flags = 63;

// Fails with "Invalid state flags bits: N" when a bit outside all_flags is set.
[[nodiscard]] base::Result<std::uint32_t> check_flags(std::uint32_t flags);

// A window's saved geometry and state. Sizes and positions are physical pixels; x and y are the
// frame's top-left corner in screen coordinates.
struct WindowStateRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // x before the most recent recorded move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowStateRecord&) const = default;
};

// A record equal to the default one stands for "nothing saved".
[[nodiscard]] inline bool is_default(const WindowStateRecord& record) { return record == WindowStateRecord{}; }

// Window label -> record.
using RecordCache = std::map<std::string, WindowStateRecord, std::less<>>;

inline constexpr std::string_view state_file_name = ".window-state.json";
// Larger files are not read: a real one holds a few hundred bytes.
inline constexpr std::size_t max_state_file_size = 1024 * 1024;

// Reads the state file's text: one object of label -> record, each record with all ten members
// of the right type and range. Any fault fails the whole text; unknown members are ignored.
[[nodiscard]] base::Result<RecordCache> parse_state_file(std::string_view text);

// The file's text: pretty-printed with two spaces, record members in their fixed order, no
// trailing newline.
[[nodiscard]] std::string serialise_state_file(const RecordCache& cache);

// Reads and parses the file through an 8 KiB buffer; fails for a missing, oversized or
// malformed file.
[[nodiscard]] base::Result<RecordCache> read_state_file(const std::filesystem::path& path);

// Removes temporary files that an interrupted write_file_atomically left next to `path`.
void remove_leftover_temporaries(const std::filesystem::path& path);

// Creates the directory and its parents, then replaces the file with `text` so that a crash at
// any moment leaves either the old or the new content: a temporary file in the same directory
// is written, flushed to disk and renamed over the old one.
[[nodiscard]] base::Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace window_state
