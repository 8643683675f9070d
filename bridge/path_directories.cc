/*
 * Maps the page library's numeric base-directory codes to concrete folders, using a macOS table or
 * a Linux table chosen by the target name. The folders come from a DirectoryInputs snapshot that
 * current_directory_inputs gathers from the environment, GLib's user special directories, the user
 * database and /proc/self/exe. base_directory then only selects from that snapshot, so the tables
 * themselves do no I/O. An absent or empty result becomes the "unknown path" error.
 */
#include "bridge/path_directories.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "bridge/path_text.h"

namespace bridge {
namespace {

using Folder = std::optional<std::string>;

std::string joined(std::string_view base, std::string_view name) { return join_paths({std::string(base), std::string(name)}); }

// macOS folders are derived from home and the executable's folder alone; executable, runtime and
// template_files have no macOS folder.
Folder macos_folder(BaseDirectory code, const DirectoryInputs& in) {
  const std::string support = joined(in.home, "Library/Application Support");
  const std::string caches = joined(in.home, "Library/Caches");
  switch (code) {
    case BaseDirectory::audio: return joined(in.home, "Music");
    case BaseDirectory::cache: return caches;
    case BaseDirectory::config:
    case BaseDirectory::data:
    case BaseDirectory::local_data: return support;
    case BaseDirectory::document: return joined(in.home, "Documents");
    case BaseDirectory::download: return joined(in.home, "Downloads");
    case BaseDirectory::picture: return joined(in.home, "Pictures");
    case BaseDirectory::public_share: return joined(in.home, "Public");
    case BaseDirectory::video: return joined(in.home, "Movies");
    // One level up from the executable's folder, as a bundle's Contents/MacOS leads to
    // Contents/Resources.
    case BaseDirectory::resource: return joined(in.executable_dir, "../Resources");
    case BaseDirectory::temp: return in.temp;
    case BaseDirectory::app_config:
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data: return joined(support, in.identifier);
    case BaseDirectory::app_cache: return joined(caches, in.identifier);
    case BaseDirectory::app_log: return joined(joined(in.home, "Library/Logs"), in.identifier);
    case BaseDirectory::desktop: return joined(in.home, "Desktop");
    case BaseDirectory::font: return joined(in.home, "Library/Fonts");
    case BaseDirectory::home: return in.home;
    case BaseDirectory::executable:
    case BaseDirectory::runtime:
    case BaseDirectory::template_files: return std::nullopt;
  }
  // Reached only for a value outside the enumerators, since the switch returns for every one of
  // them.
  return std::nullopt;
}

Folder linux_folder(BaseDirectory code, const DirectoryInputs& in) {
  switch (code) {
    // User directories stay optional: a missing one makes base_directory fail instead of guessing
    // a folder.
    case BaseDirectory::audio: return in.music;
    case BaseDirectory::cache: return in.cache_home;
    case BaseDirectory::config: return in.config_home;
    case BaseDirectory::data:
    case BaseDirectory::local_data: return in.data_home;
    case BaseDirectory::document: return in.documents;
    case BaseDirectory::download: return in.download;
    case BaseDirectory::picture: return in.pictures;
    case BaseDirectory::public_share: return in.public_share;
    case BaseDirectory::video: return in.videos;
    case BaseDirectory::resource: return in.executable_dir;
    case BaseDirectory::temp: return in.temp;
    case BaseDirectory::app_config: return joined(in.config_home, in.identifier);
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data: return joined(in.data_home, in.identifier);
    case BaseDirectory::app_cache: return joined(in.cache_home, in.identifier);
    // Logs sit under the app's data folder; for example, data home /home/a/.local/share and
    // identifier com.x lead to the com.x/logs folder inside it.
    case BaseDirectory::app_log: return joined(joined(in.data_home, in.identifier), "logs");
    case BaseDirectory::desktop: return in.desktop;
    // XDG_BIN_HOME when it is set to an absolute path, otherwise .local/bin under home.
    case BaseDirectory::executable: return in.bin_home ? in.bin_home : joined(in.home, ".local/bin");
    case BaseDirectory::font: return joined(in.data_home, "fonts");
    case BaseDirectory::home: return in.home;
    case BaseDirectory::runtime: return in.runtime_dir;
    case BaseDirectory::template_files: return in.templates;
  }
  return std::nullopt;
}

Folder special_dir(GUserDirectory which) {
  const char* path = g_get_user_special_dir(which);
  // A null result and an empty path are both treated as an unset folder.
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::string(path);
}

// An absolute setting of the environment; relative ones are invalid by the XDG rules.
Folder absolute_env(const char* name) {
  const char* value = g_getenv(name);
  // An empty value fails the same test, because value[0] is then the terminator.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

// $HOME when it is absolute, otherwise the user database's home directory.
std::string home_directory() {
  if (auto home = absolute_env("HOME")) return *home;
  // Reentrant lookup into a caller-owned 16 KiB buffer; when it fails, home is empty, and
  // base_directory then refuses the home code.
  passwd entry{};
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return "";
}

}  // namespace

base::Result<std::string> base_directory(std::uint64_t code, std::string_view target, const DirectoryInputs& inputs) {
  // The range check uses the enum's first and last values (1 and 23), so 0 and anything past 23
  // fail before the cast.
  if (code < static_cast<std::uint64_t>(BaseDirectory::audio) ||
      code > static_cast<std::uint64_t>(BaseDirectory::template_files)) {
    return base::fail("unknown path");
  }
  const auto directory = static_cast<BaseDirectory>(code);
  // Any target other than "darwin" takes the Linux table.
  const Folder folder = target == "darwin" ? macos_folder(directory, inputs) : linux_folder(directory, inputs);
  // Empty counts as absent, as for home or executable_dir when their lookups failed.
  if (!folder || folder->empty()) return base::fail("unknown path");
  return *folder;
}

DirectoryInputs current_directory_inputs(std::string identifier) {
  DirectoryInputs in;
  in.identifier = std::move(identifier);
  in.home = home_directory();
  in.temp = g_get_tmp_dir();
  std::error_code error;
  // /proc/self/exe links to the running binary; on failure executable_dir stays empty, so the
  // resource code on Linux then fails.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) in.executable_dir = executable.parent_path().string();
  // Read afresh on every request, by the XDG rules: unset or relative settings take the defaults.
  in.config_home = absolute_env("XDG_CONFIG_HOME").value_or(joined(in.home, ".config"));
  in.cache_home = absolute_env("XDG_CACHE_HOME").value_or(joined(in.home, ".cache"));
  in.data_home = absolute_env("XDG_DATA_HOME").value_or(joined(in.home, ".local/share"));
  in.runtime_dir = absolute_env("XDG_RUNTIME_DIR");
  in.bin_home = absolute_env("XDG_BIN_HOME");
  in.music = special_dir(G_USER_DIRECTORY_MUSIC);
  in.documents = special_dir(G_USER_DIRECTORY_DOCUMENTS);
  in.download = special_dir(G_USER_DIRECTORY_DOWNLOAD);
  in.pictures = special_dir(G_USER_DIRECTORY_PICTURES);
  in.public_share = special_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
  in.videos = special_dir(G_USER_DIRECTORY_VIDEOS);
  in.desktop = special_dir(G_USER_DIRECTORY_DESKTOP);
  in.templates = special_dir(G_USER_DIRECTORY_TEMPLATES);
  return in;
}

}  // namespace bridge
