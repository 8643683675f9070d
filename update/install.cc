/*
 * Replaces an application bundle directory with the contents of a verified package, and tidies up
 * after interrupted runs. install_update resolves the install path, refuses shared directories,
 * creates a backup and a staging directory beside it, unpacks into staging, and then
 * swap_into_place exchanges or renames the bundles. A permission error at either point leads to
 * install_with_privileges, which writes the package to a fresh private file and runs the launcher
 * command. The staging and backup prefixes are shared with recover_interrupted_install, which
 * finds leftovers by prefix plus six mkdtemp characters, moves a backed-up bundle back when the
 * install path is missing, and then deletes them. Hooks report each InstallStep so that tests can
 * stop the process between steps.
 */
#include "update/install.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "update/archive_extract.h"
#include "update/command.h"
#include "update/platform.h"
#include "update/privileged_install.h"

namespace update {
namespace {

namespace fs = std::filesystem;

// These two prefixes must match what recover_interrupted_install scans for; mkdtemp appends
// exactly six characters, which is the length that function checks.
constexpr std::string_view staging_prefix = "canopy_updated_app";
constexpr std::string_view backup_prefix = "canopy_current_app";
constexpr const char* privileged_failure = "Failed to move the new app into place";

// Names the folder that holds the package handed to the privileged helper; recovery does not look
// for this prefix.
constexpr std::string_view package_prefix = "canopy_update_package";

// Produces the system's message for the code followed by its number, e.g. code 13 gives that
// message plus " (os error 13)".
std::string os_error(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// Both EACCES and EPERM mean this process lacks rights, and callers answer that by switching to
// the privileged installation instead of failing.
bool is_permission_error(int code) { return code == EACCES || code == EPERM; }

// A new directory named prefix + 6 random characters; the error is an errno value.
std::expected<fs::path, int> make_temp_directory(const fs::path& parent, std::string_view prefix) {
  // mkdtemp overwrites the trailing XXXXXX in place, so afterwards pattern holds the created name;
  // it needs a writable buffer, which data() on the string provides.
  std::string pattern = (parent / prefix).string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(errno);
  return fs::path(pattern);
}

// Errors are dropped, so a failed cleanup never changes the result of an installation.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// at_step is optional; when it is unset, the steps pass silently.
void at(const InstallHooks& hooks, InstallStep step) {
  if (hooks.at_step) hooks.at_step(step);
}

// needs_privileges is only returned before anything has been moved, so the caller may clean up and
// hand the whole job to the privileged path.
enum class Placement { done, needs_privileges };

// Moves the staged bundle into place without privileges. The previous bundle ends up in
// `previous`; on failure it is back at the install location.
base::Result<Placement> swap_into_place(const fs::path& staging, const fs::path& install,
                                        const fs::path& previous, const InstallHooks& hooks) {
  // RENAME_EXCHANGE swaps both names in one step, so the install location is never missing;
  // afterwards the old bundle sits at the staging path and is moved into the backup directory.
  if (hooks.allow_exchange) {
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, install.c_str(), RENAME_EXCHANGE) == 0) {
      at(hooks, InstallStep::swapped);
      ::rename(staging.c_str(), previous.c_str());  // cleanup removes it either way
      return Placement::done;
    }
    // EINVAL, ENOSYS and EOPNOTSUPP mean the kernel or file system cannot exchange, and those fall
    // through to the two-rename path; any other error ends the install.
    const int code = errno;
    if (is_permission_error(code)) return Placement::needs_privileges;
    if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) return base::fail(os_error(code));
  }

  // Two-rename path: the current bundle goes into the backup directory first, and until the next
  // rename the install location is empty, which is the state recovery repairs.
  if (::rename(install.c_str(), previous.c_str()) != 0) {
    const int code = errno;
    if (is_permission_error(code)) return Placement::needs_privileges;
    return base::fail(os_error(code));
  }
  at(hooks, InstallStep::current_moved_away);
  std::error_code probe, leftover;
  // Anything still found at the install path is removed so the staging rename can take its place;
  // symlink_status makes a dangling symbolic link count as present.
  if (fs::exists(fs::symlink_status(install, probe))) fs::remove_all(install, leftover);
  // code holds the first failure: the removal error, or else the staging rename's errno. Zero
  // means the new bundle is in place.
  int code = leftover ? leftover.value() : 0;
  if (code == 0 && ::rename(staging.c_str(), install.c_str()) != 0) code = errno;
  if (code != 0) {
    // Rollback renames the previous bundle back. If that fails too, the error names the backup
    // path, and install_update keeps that directory.
    if (::rename(previous.c_str(), install.c_str()) != 0) {
      // The previous bundle stays in the backup directory, which is kept.
      return base::fail(os_error(code) + "; the previous version is kept at " + previous.string());
    }
    return base::fail(os_error(code));
  }
  return Placement::done;
}

// O_EXCL and O_NOFOLLOW refuse any existing file or link at the path, and mode 0600 limits access
// to the owner. The loop retries on EINTR and treats a zero-byte write as EIO so it cannot spin.
base::Result<void> write_private_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return base::fail(os_error(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      return base::fail(os_error(code));
    }
    written += static_cast<std::size_t>(n);
  }
  // close can report deferred write errors, so its result decides success.
  if (::close(fd) != 0) return base::fail(os_error(errno));
  return {};
}

// The installed program, run as root through the launcher, installs the package itself: it
// verifies the signature again and unpacks into root-owned folders, so nothing this process can
// change is trusted on the other side. This process only hands it the package file.
base::Result<void> install_with_privileges(std::span<const std::uint8_t> package, std::string_view signature,
                                           const fs::path& install, const InstallHooks& hooks) {
  // An empty launcher turns privileged installs off, and the permission problem is then reported
  // as EACCES text.
  if (hooks.privileged_launcher.empty()) return base::fail(os_error(EACCES));
  fs::path helper = hooks.privileged_helper;
  // Without an explicit helper, the installed copy of the running program is used, e.g.
  // /opt/app/app for a program named app installed at /opt/app.
  if (helper.empty()) {
    auto executable = current_executable();
    if (!executable) return base::fail(privileged_failure);
    helper = install / executable->filename();
  }
  std::error_code error;
  // temp_directory_path sets error only when it is called; with a configured directory, error
  // stays clear.
  fs::path work = hooks.temp_directory.empty() ? fs::temp_directory_path(error) : hooks.temp_directory;
  if (error) return base::fail(os_error(error.value()));
  auto folder = make_temp_directory(work, package_prefix);
  if (!folder) return base::fail(os_error(folder.error()));
  // The fresh mkdtemp folder gives the package file a name that did not exist before, and the
  // folder is removed whether or not the helper succeeds.
  const fs::path file = *folder / "package.tar.gz";
  if (auto written = write_private_file(file, package); !written) {
    remove_quietly(*folder);
    return written;
  }
  std::vector<std::string> command = hooks.privileged_launcher;
  // After the launcher come the helper path, the install-mode flag, the package file and the
  // signature, which the helper verifies again.
  command.insert(command.end(), {helper.string(), std::string(install_mode_argument), file.string(), std::string(signature)});
  auto status = run_command(command);
  remove_quietly(*folder);
  // A failure to run and a non-zero exit status both give the same message.
  if (!status || *status != 0) return base::fail(privileged_failure);
  return {};
}

}  // namespace

// Compares lexically normalized paths only, with no file-system access, and also accepts a
// trailing slash: "/usr/" matches because fs::path("/usr") / "" is "/usr/". When home is given, it
// and a few of its program folders count as shared too.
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

base::Result<void> install_update(std::span<const std::uint8_t> package, std::string_view signature,
                                  const fs::path& install_location, const InstallHooks& hooks) {
  std::error_code error;
  // fs::absolute resolves against the working directory, and lexically_normal drops . and .., so
  // "app/" ends in an empty filename, which the next line strips.
  fs::path absolute = fs::absolute(install_location, error).lexically_normal();
  if (error) return base::fail(os_error(error.value()));
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  // A parent without symbolic links keeps the extraction's symlink checks exact.
  const fs::path parent = fs::canonical(absolute.parent_path(), error);
  if (error) return base::fail(os_error(error.value()));
  // The last component is kept as given, so if it is a symbolic link, the link itself is the name
  // that gets renamed.
  const fs::path install = parent / absolute.filename();
  const char* home = std::getenv("HOME");
  // Both the given path and its fully resolved form are checked, so a link pointing at /usr is
  // refused as well; if resolving fails, only the first check applies.
  const fs::path resolved = fs::weakly_canonical(install, error);
  if (is_shared_directory(install, home ? home : "") ||
      (!error && is_shared_directory(resolved, home ? home : ""))) {
    return base::fail("Refusing to replace `" + install.string() +
                      "`: it is shared with other programs, not the application's own directory");
  }

  // Unpacking next to the install location keeps the final swap on one file system. Without
  // write access there, the installed program does the whole installation as root.
  auto backup = make_temp_directory(parent, backup_prefix);
  // Only a permission error on the backup directory switches to the privileged path before
  // unpacking; any other error fails.
  if (!backup && is_permission_error(backup.error())) {
    return install_with_privileges(package, signature, install, hooks);
  }
  if (!backup) return base::fail(os_error(backup.error()));
  auto staging = make_temp_directory(parent, staging_prefix);
  if (!staging) {
    remove_quietly(*backup);
    return base::fail(os_error(staging.error()));
  }
  // clean_up removes both directories. It runs on every return after staging exists, except when
  // the backup holds the only copy of the previous bundle.
  auto clean_up = [&] {
    remove_quietly(*staging);
    remove_quietly(*backup);
  };
  at(hooks, InstallStep::directories_created);

  // Each unpacked entry reports a step, which lets tests interrupt in the middle of extraction.
  if (auto unpacked = extract_package(package, *staging, [&] { at(hooks, InstallStep::entry_unpacked); });
      !unpacked) {
    clean_up();
    return unpacked;
  }
  at(hooks, InstallStep::staged);

  // The old bundle is stored as current_app inside the backup directory, the name
  // recover_interrupted_install looks for.
  auto placed = swap_into_place(*staging, install, *backup / "current_app", hooks);
  if (!placed) {
    // If current_app is still there after a failed swap, the rollback failed as well, and the
    // backup directory named in the error is kept.
    if (fs::exists(*backup / "current_app", error)) {
      remove_quietly(*staging);  // the backup holds the only copy of the previous bundle
    } else {
      clean_up();
    }
    return std::unexpected(placed.error());
  }
  // A permission error during the swap means nothing was moved, so both directories are removed
  // and the privileged helper repeats the whole installation.
  if (*placed == Placement::needs_privileges) {
    clean_up();
    return install_with_privileges(package, signature, install, hooks);
  }

  (void)run_command({"touch", install.string()});
  clean_up();
  return {};
}

void recover_interrupted_install(const fs::path& install_location) {
  std::error_code error;
  // Unlike in install_update, this path is not canonicalized, so leftovers are looked for in its
  // lexical parent.
  const fs::path install = fs::absolute(install_location, error);
  if (error) return;
  const fs::path parent = install.parent_path();
  // A leftover is a real directory named prefix plus exactly six characters; symbolic links are
  // never counted.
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
  // If listing the parent fails, everything is left untouched.
  if (error) return;
  // A missing install location means a two-rename install was interrupted; the first backup, in
  // iteration order, whose current_app is a real directory is moved back.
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
  // Staging and backup leftovers are deleted only once the install location exists.
  for (const auto& entry : leftovers) remove_quietly(entry.path());
}

}  // namespace update
