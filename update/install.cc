#include "update/install.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "update/archive_extract.h"
#include "update/command.h"

namespace update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view staging_prefix = "canopy_updated_app";
constexpr std::string_view backup_prefix = "canopy_current_app";
constexpr const char* privileged_failure = "Failed to move the new app into place";

// Deletes the install location's sibling copies made by an earlier run, then swaps the staged
// bundle in; the previous bundle is put back when the new one cannot be moved into place.
// Arguments: install location, staged bundle. Paths arrive as arguments, never as script text.
constexpr const char* replacement_script = R"(set -u
install=$1
staged=$2
parent=${install%/*}
[ -n "$parent" ] || parent=/
new=$(mktemp -d -- "$parent/canopy_updated_appXXXXXX") || exit 1
old=$(mktemp -d -- "$parent/canopy_current_appXXXXXX") || { rm -rf -- "$new"; exit 1; }
if cp -R --no-dereference --preserve=mode,timestamps,links -- "$staged/." "$new/" &&
   chmod --reference="$staged" -- "$new" &&
   mv -T -- "$install" "$old/current_app"; then
  if mv -T -- "$new" "$install"; then
    rm -rf -- "$old"
    exit 0
  fi
  mv -T -- "$old/current_app" "$install"
fi
rm -rf -- "$new" "$old"
exit 1
)";

std::string os_error(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool is_permission_error(int code) { return code == EACCES || code == EPERM; }

// A new directory named prefix + 6 random characters; the error is an errno value.
std::expected<fs::path, int> make_temp_directory(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / prefix).string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(errno);
  return fs::path(pattern);
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

void at(const InstallHooks& hooks, InstallStep step) {
  if (hooks.at_step) hooks.at_step(step);
}

enum class Placement { done, needs_privileges };

// Moves the staged bundle into place without privileges. The previous bundle ends up in
// `previous`; on failure it is back at the install location.
base::Result<Placement> swap_into_place(const fs::path& staging, const fs::path& install,
                                        const fs::path& previous, const InstallHooks& hooks) {
  if (hooks.allow_exchange) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install.c_str(), RENAME_EXCHANGE) == 0) {
      at(hooks, InstallStep::swapped);
      ::rename(staging.c_str(), previous.c_str());  // cleanup removes it either way
      return Placement::done;
    }
    const int code = errno;
    if (is_permission_error(code)) return Placement::needs_privileges;
    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) return base::fail(os_error(code));
  }

  if (::rename(install.c_str(), previous.c_str()) != 0) {
    const int code = errno;
    if (is_permission_error(code)) return Placement::needs_privileges;
    return base::fail(os_error(code));
  }
  at(hooks, InstallStep::current_moved_away);
  std::error_code probe, leftover;
  if (fs::exists(fs::symlink_status(install, probe))) fs::remove_all(install, leftover);
  int code = leftover ? leftover.value() : 0;
  if (code == 0 && ::rename(staging.c_str(), install.c_str()) != 0) code = errno;
  if (code != 0) {
    if (::rename(previous.c_str(), install.c_str()) != 0) {
      // The previous bundle stays in the backup directory, which is kept.
      return base::fail(os_error(code) + "; the previous version is kept at " + previous.string());
    }
    return base::fail(os_error(code));
  }
  return Placement::done;
}

}  // namespace

bool is_shared_directory(const fs::path& directory, const fs::path& home) {
  static const char* const system_directories[] = {
      "/",          "/bin",     "/sbin",      "/boot",     "/dev",           "/etc",
      "/home",      "/lib",     "/lib64",     "/opt",      "/proc",          "/root",
      "/run",       "/srv",     "/sys",       "/tmp",      "/usr",           "/usr/bin",
      "/usr/sbin",  "/usr/lib", "/usr/lib64", "/usr/libexec", "/usr/local", "/usr/local/bin",
      "/usr/local/sbin", "/usr/local/lib", "/usr/share", "/var",  "/Applications"};
  const fs::path normal = directory.lexically_normal();
  for (const char* shared : system_directories) {
    if (normal == fs::path(shared) || normal == fs::path(shared) / "") return true;
  }
  if (!home.empty()) {
    const fs::path user = home.lexically_normal();
    for (const fs::path& shared : {user, user / "bin", user / ".local", user / ".local/bin"}) {
      if (normal == shared) return true;
    }
  }
  return false;
}

std::vector<std::string> privileged_replacement_command(const std::vector<std::string>& launcher,
                                                        const fs::path& install_location,
                                                        const fs::path& staged_bundle) {
  std::vector<std::string> command = launcher;
  command.insert(command.end(), {"/bin/sh", "-c", replacement_script, "qorval-update",
                                 install_location.string(), staged_bundle.string()});
  return command;
}

base::Result<void> install_update(std::span<const std::uint8_t> package,
                                  const fs::path& install_location, const InstallHooks& hooks) {
  std::error_code error;
  fs::path absolute = fs::absolute(install_location, error).lexically_normal();
  if (error) return base::fail(os_error(error.value()));
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  // A parent without symbolic links keeps the extraction's symlink checks exact.
  const fs::path parent = fs::canonical(absolute.parent_path(), error);
  if (error) return base::fail(os_error(error.value()));
  const fs::path install = parent / absolute.filename();
  const char* home = std::getenv("HOME");
  const fs::path resolved = fs::weakly_canonical(install, error);
  if (is_shared_directory(install, home ? home : "") ||
      (!error && is_shared_directory(resolved, home ? home : ""))) {
    return base::fail("Refusing to replace `" + install.string() +
                      "`: it is shared with other programs, not the application's own directory");
  }

  // Unpacking next to the install location keeps the final swap on one file system. Without
  // write access there, the staged bundle goes to the temporary directory and the privileged
  // helper moves it.
  bool privileged = false;
  auto backup = make_temp_directory(parent, backup_prefix);
  fs::path work = parent;
  if (!backup && is_permission_error(backup.error())) {
    privileged = true;
    work = hooks.temp_directory.empty() ? fs::temp_directory_path(error) : hooks.temp_directory;
    if (!error) work = fs::canonical(work, error);
    if (error) return base::fail(os_error(error.value()));
    backup = make_temp_directory(work, backup_prefix);
  }
  if (!backup) return base::fail(os_error(backup.error()));
  auto staging = make_temp_directory(work, staging_prefix);
  if (!staging) {
    remove_quietly(*backup);
    return base::fail(os_error(staging.error()));
  }
  auto clean_up = [&] {
    remove_quietly(*staging);
    remove_quietly(*backup);
  };
  at(hooks, InstallStep::directories_created);

  if (auto unpacked = extract_package(package, *staging, [&] { at(hooks, InstallStep::entry_unpacked); });
      !unpacked) {
    clean_up();
    return unpacked;
  }
  at(hooks, InstallStep::staged);

  if (!privileged) {
    auto placed = swap_into_place(*staging, install, *backup / "current_app", hooks);
    if (!placed) {
      if (fs::exists(*backup / "current_app", error)) {
        remove_quietly(*staging);  // the backup holds the only copy of the previous bundle
      } else {
        clean_up();
      }
      return std::unexpected(placed.error());
    }
    privileged = *placed == Placement::needs_privileges;
  }
  if (privileged) {
    auto status = run_command(privileged_replacement_command(hooks.privileged_launcher, install, *staging));
    if (!status || *status != 0) {
      clean_up();
      return base::fail(privileged_failure);
    }
  }

  (void)run_command({"touch", install.string()});
  clean_up();
  return {};
}

void recover_interrupted_install(const fs::path& install_location) {
  std::error_code error;
  const fs::path install = fs::absolute(install_location, error);
  if (error) return;
  const fs::path parent = install.parent_path();
  auto is_leftover = [](const fs::directory_entry& entry, std::string_view prefix) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
           !entry.is_symlink(ignored) && entry.is_directory(ignored);
  };

  std::vector<fs::directory_entry> leftovers;
  for (const auto& entry : fs::directory_iterator(parent, error)) {
    if (is_leftover(entry, staging_prefix) || is_leftover(entry, backup_prefix)) leftovers.push_back(entry);
  }
  if (error) return;
  if (!fs::exists(fs::symlink_status(install, error))) {
    for (const auto& entry : leftovers) {
      if (!is_leftover(entry, backup_prefix)) continue;
      const fs::path previous = entry.path() / "current_app";
      if (fs::is_directory(fs::symlink_status(previous, error)) &&
          ::rename(previous.c_str(), install.c_str()) == 0) {
        break;
      }
    }
    if (!fs::exists(fs::symlink_status(install, error))) return;  // keep every copy there is
  }
  for (const auto& entry : leftovers) remove_quietly(entry.path());
}

}  // namespace update
