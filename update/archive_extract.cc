/*
 * Unpacks an in-memory gzip-compressed tar into a destination directory using libarchive, writing
 * each entry under that directory. path_inside_package checks each entry path and strips its first
 * component. unpacked_size_limit turns the package size into a byte budget. extract_package
 * streams headers and data blocks from the reader to the disk writer in order, counting bytes
 * against the budget. The reader and writer are held by unique_ptr with libarchive's free
 * functions, so every early return releases both handles.
 */
#include "update/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <string>
#include <vector>

namespace update {
namespace {

// Frees a read handle, so each early return in extract_package releases it.
struct ReadDeleter {
  void operator()(archive* handle) const { archive_read_free(handle); }
};
// Frees a disk-writer handle, also on error paths.
struct WriteDeleter {
  void operator()(archive* handle) const { archive_write_free(handle); }
};
using ArchiveReader = std::unique_ptr<archive, ReadDeleter>;
using DiskWriter = std::unique_ptr<archive, WriteDeleter>;

// Falls back to a fixed text when libarchive has no message for the handle.
std::string error_of(archive* handle) {
  const char* text = archive_error_string(handle);
  return text != nullptr ? text : "unknown archive error";
}

base::Error refused(std::string_view path, std::string_view why) {
  return base::Error{"Refusing to unpack `" + std::string(path) + "` from the update package: " +
                     std::string(why)};
}

// What a package may unpack to: eight times its own size, and never more than 4 GiB.
constexpr std::uint64_t unpacked_ratio = 8;
// 4 << 30 bytes, that is 4 GiB.
constexpr std::uint64_t max_unpacked_bytes = std::uint64_t{4} << 30;

// Restores times and permission bits; SECURE_SYMLINKS stops writes through an existing symbolic
// link and SECURE_NODOTDOT rejects paths with "..".
constexpr int disk_flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                           ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;

std::string too_large(std::uint64_t budget) {
  return "the update package unpacks to more than " + std::to_string(budget) + " bytes";
}

}  // namespace

// Compares with max / ratio (512 MiB) before multiplying, so the product cannot overflow. A 100
// MiB package gets 800 MiB; a 600 MiB package exceeds 512 MiB and gets the 4 GiB cap.
std::uint64_t unpacked_size_limit(std::uint64_t package_size) {
  if (package_size > max_unpacked_bytes / unpacked_ratio) return max_unpacked_bytes;
  return package_size * unpacked_ratio;
}

// Splits on "/", skipping empty components from "//" or a trailing slash, then drops the first
// kept component. "pkg/a//b/" gives [pkg, a, b] and returns "a/b". "./bin/x" keeps "." as the
// first component and returns "bin/x". "pkg" or "" returns "", meaning the top level.
base::Result<std::string> path_inside_package(std::string_view entry_path) {
  // Checked before splitting, because the loop would skip the empty leading component and make the
  // path relative.
  if (entry_path.starts_with('/')) {
    return std::unexpected(refused(entry_path, "absolute path"));
  }
  std::vector<std::string_view> components;
  std::string_view rest = entry_path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (component.empty()) continue;
    // Any "..", even one that would stay inside the package, refuses the whole entry.
    if (component == "..") return std::unexpected(refused(entry_path, "parent-directory component"));
    if (component == "." && !components.empty()) continue;  // "./" only counts at the start
    components.push_back(component);
  }
  std::string inside;
  for (std::size_t i = 1; i < components.size(); ++i) {
    if (components[i] == ".") continue;
    if (!inside.empty()) inside += '/';
    inside += components[i];
  }
  return inside;
}

base::Result<void> extract_package(std::span<const std::uint8_t> package,
                                   const std::filesystem::path& destination,
                                   const std::function<void()>& after_entry) {
  ArchiveReader reader(archive_read_new());
  DiskWriter writer(archive_write_disk_new());
  // Either handle failing to allocate ends extraction before any file is touched.
  if (!reader || !writer) return base::fail("Cannot allocate memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), disk_flags);
  // The package bytes are read in place, and opening sets up the filter chain that the next check
  // inspects.
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return base::fail(error_of(reader.get()));
  }
  // Only a gzip-compressed tar is a package; a plain tar is not.
  if (archive_filter_count(reader.get()) < 2 || archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
    // A gzip stream yields two filters, gzip at index 0 over the base reader; a bare tar yields
    // one.
    return base::fail("invalid gzip header");
  }
  // unpacked never exceeds budget, because each addition is checked first, so budget - unpacked
  // below cannot wrap.
  const std::uint64_t budget = unpacked_size_limit(package.size());
  std::uint64_t unpacked = 0;

  const std::string base = destination.string();
  // Set when the archive has its own top-level directory entry; otherwise the destination's mode
  // is set to 0755 at the end.
  bool saw_top_directory = false;
  for (;;) {
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(reader.get(), &entry);
    if (read == ARCHIVE_EOF) break;
    // Warnings are tolerated; only results below ARCHIVE_WARN fail.
    if (read < ARCHIVE_WARN) return base::fail(error_of(reader.get()));

    const char* raw_path = archive_entry_pathname(entry);
    // A missing pathname becomes "", which maps to the top level and must then be a directory.
    const std::string entry_path = raw_path != nullptr ? raw_path : "";
    auto inside = path_inside_package(entry_path);
    if (!inside) return std::unexpected(inside.error());

    const auto type = archive_entry_filetype(entry);
    const char* hardlink = archive_entry_hardlink(entry);
    // Hard-link entries pass whatever their file type; any other entry must be a directory,
    // regular file or symbolic link.
    if (hardlink == nullptr && type != AE_IFDIR && type != AE_IFREG && type != AE_IFLNK) {
      return std::unexpected(refused(entry_path, "unsupported entry type"));
    }
    // The top-level directory is written onto the destination itself, so its mode and times apply
    // to the destination.
    if (inside->empty()) {
      if (type != AE_IFDIR || hardlink != nullptr) {
        return std::unexpected(refused(entry_path, "not a directory at the top level"));
      }
      saw_top_directory = true;
      archive_entry_set_pathname(entry, base.c_str());
    } else {
      archive_entry_set_pathname(entry, (base + "/" + *inside).c_str());
    }
    // The link target goes through the same path rules and is rebased under the destination;
    // linking to the top directory is refused.
    if (hardlink != nullptr) {
      auto link_inside = path_inside_package(hardlink);
      if (!link_inside) return std::unexpected(link_inside.error());
      if (link_inside->empty()) return std::unexpected(refused(entry_path, "hard link to the top level"));
      archive_entry_set_hardlink(entry, (base + "/" + *link_inside).c_str());
    }
    // Keeps only rwx bits, dropping set-user-ID, set-group-ID and sticky.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    // An unset or non-positive size counts as 0. Checking before the header is written refuses an
    // oversized entry before its file is created: with a budget of 800, 700 unpacked and 150
    // declared, 150 > 100 fails.
    const std::uint64_t declared = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                                       ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                       : 0;
    if (declared > budget - unpacked) return base::fail(too_large(budget));

    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      return base::fail(error_of(writer.get()));
    }
    if (archive_entry_size(entry) > 0) {
      for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int data = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (data == ARCHIVE_EOF) break;
        if (data < ARCHIVE_WARN) return base::fail(error_of(reader.get()));
        // Counts the bytes actually read as well as the declared size, so the budget holds
        // whatever the header says.
        if (size > budget - unpacked) return base::fail(too_large(budget));
        unpacked += size;
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
          return base::fail(error_of(writer.get()));
        }
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return base::fail(error_of(writer.get()));
    }
    // Runs only after the entry has been fully written.
    if (after_entry) after_entry();
  }
  // Closing can still fail, since libarchive finishes deferred work here, such as restoring
  // directory times and permissions.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN) return base::fail(error_of(writer.get()));
  // Without a top-level entry, nothing set the destination's mode, so it gets 0755.
  if (!saw_top_directory && ::chmod(base.c_str(), 0755) != 0) {
    return base::fail(std::system_category().message(errno));
  }
  return {};
}

}  // namespace update
