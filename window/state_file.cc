/*
 * Reads, checks, serialises and writes the window-state file, a JSON object that maps window
 * labels to records. read_state_file reads the bytes under a size cap and hands them to
 * parse_state_file, which runs read_record on each member and rejects the whole text on the first
 * bad record. serialise_state_file builds the text that write_file_atomically stores in a
 * temporary file and then renames over the target. remove_leftover_temporaries deletes files that
 * match that same temporary name template. Descriptor closes open files on every early return.
 */
#include "window/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/json_reader.h"

namespace window_state {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Each member is read with the field's own type, so base::read_field does the type and range
// checks. Keys other than the ten listed are never looked at.
base::Result<WindowStateRecord> read_record(const Json& value) {
  if (!value.is_object()) return base::fail("invalid type: " + base::describe_json_value(value) + ", expected a map");
  WindowStateRecord record;
  auto number = [&value](std::string_view key, auto& field) -> base::Result<void> {
    auto read = base::read_field<std::remove_reference_t<decltype(field)>>(value, key);
    if (!read) return std::unexpected(read.error());
    field = *read;
    return {};
  };
  // All ten reads run while the list is built, before the loop starts, so later fields are still
  // assigned after an earlier one fails. The loop then reports the first failure in list order.
  for (auto step : {number("width", record.width), number("height", record.height), number("x", record.x),
                    number("y", record.y), number("prev_x", record.prev_x), number("prev_y", record.prev_y),
                    number("maximized", record.maximized), number("visible", record.visible),
                    number("decorated", record.decorated), number("fullscreen", record.fullscreen)}) {
    if (!step) return std::unexpected(step.error());
  }
  return record;
}

// Gives messages such as "cannot open /dir/a.json: No such file or directory".
std::string system_error(std::string_view what, const std::filesystem::path& path, int code) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(code);
}

// Closes a descriptor once.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  // Hands the descriptor to the caller and leaves -1, so the destructor does not close it a second
  // time.
  int release() { return std::exchange(fd, -1); }
};

}  // namespace

// With all_flags at 63, flags 5 is returned as it is, while 64 fails with "Invalid state flags
// bits: 64".
base::Result<std::uint32_t> check_flags(std::uint32_t flags) {
  if ((flags & ~all_flags) != 0) return base::fail("Invalid state flags bits: " + std::to_string(flags));
  return flags;
}

base::Result<RecordCache> parse_state_file(std::string_view text) {
  auto document = base::parse_json_strict(text);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) {
    return base::fail("invalid type: " + base::describe_json_value(*document) + ", expected a map");
  }
  RecordCache cache;
  for (const auto& [label, value] : document->items()) {
    auto record = read_record(value);
    // The failing label leads the message, e.g. "window `main`: invalid type: ...".
    if (!record) return base::fail("window `" + label + "`: " + record.error().message);
    cache.emplace(label, *record);
  }
  return cache;
}

std::string serialise_state_file(const RecordCache& cache) {
  // ordered_json keeps insertion order, so each record's members come out in the order written
  // below. Labels come out in the map's sorted order.
  OrderedJson document = OrderedJson::object();
  for (const auto& [label, record] : cache) {
    document[label] = OrderedJson{{"width", record.width},         {"height", record.height},
                                  {"x", record.x},                 {"y", record.y},
                                  {"prev_x", record.prev_x},       {"prev_y", record.prev_y},
                                  {"maximized", record.maximized}, {"visible", record.visible},
                                  {"decorated", record.decorated}, {"fullscreen", record.fullscreen}};
  }
  // Indent of two spaces and no ASCII escaping. Invalid UTF-8 in a label is replaced instead of
  // throwing.
  return document.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

base::Result<RecordCache> read_state_file(const std::filesystem::path& path) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return base::fail(system_error("cannot open", path, errno));
  std::string text;
  std::array<char, 8192> buffer;
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried and does not count as an error.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return base::fail(system_error("cannot read", path, errno));
    if (got == 0) break;
    // The check runs before appending, so text never goes past the cap. A file of exactly
    // max_state_file_size bytes is accepted, and one byte more fails.
    if (text.size() + static_cast<std::size_t>(got) > max_state_file_size) {
      return base::fail(path.string() + " is larger than " + std::to_string(max_state_file_size) + " bytes");
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return parse_state_file(text);
}

namespace {

// The temporary files of write_file_atomically: the file's name, a dot and six random characters.
std::string temporary_template(const std::filesystem::path& path) { return path.filename().string() + ".XXXXXX"; }

}  // namespace

void remove_leftover_temporaries(const std::filesystem::path& path) {
  const std::string pattern = temporary_template(path);
  // The prefix drops only the six X's. For "a.json" a match must be 13 characters long and start
  // with "a.json.". Errors go into `error` and are ignored, so a missing directory just removes
  // nothing.
  const std::string prefix = pattern.substr(0, pattern.size() - 6);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == pattern.size() && name.starts_with(prefix) && entry.is_regular_file(error)) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

base::Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path directory = path.parent_path();
  std::error_code error;
  // A directory that already exists does not set `error`.
  std::filesystem::create_directories(directory, error);
  if (error) return base::fail("cannot create " + directory.string() + ": " + error.message());

  std::string temporary = (directory / temporary_template(path)).string();
  // mkstemp writes the random characters into temporary's buffer in place, so `temporary` then
  // holds the real name used by abandon and rename.
  Descriptor file{::mkstemp(temporary.data())};
  if (file.fd < 0) return base::fail(system_error("cannot create a file in", directory, errno));
  // Unlinking before each failure return means a failed write leaves no temporary behind.
  // Descriptor still closes the file.
  auto abandon = [&temporary](std::string message) {
    ::unlink(temporary.c_str());
    return base::fail(std::move(message));
  };
  // A new file is private to the user; a replaced one keeps its permissions.
  if (struct stat old; ::stat(path.c_str(), &old) == 0) ::fchmod(file.fd, old.st_mode & 07777);
  // Loops because write may store fewer bytes than asked.
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t put = ::write(file.fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return abandon(system_error("cannot write", temporary, errno));
    written += static_cast<std::size_t>(put);
  }
  // The data must reach the disk before the rename. Otherwise a crash could leave the new name
  // pointing at empty content.
  if (::fsync(file.fd) != 0) return abandon(system_error("cannot flush", temporary, errno));
  // Closed explicitly so that a close error is reported. release stops the destructor from closing
  // again.
  if (::close(file.release()) != 0) return abandon(system_error("cannot close", temporary, errno));
  if (::rename(temporary.c_str(), path.c_str()) != 0) return abandon(system_error("cannot replace", path, errno));
  // The rename itself reaches the disk with the directory.
  Descriptor folder{::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  // Failing to open or sync the directory is ignored, because the file is already in place.
  if (folder.fd >= 0) ::fsync(folder.fd);
  return {};
}

}  // namespace window_state
