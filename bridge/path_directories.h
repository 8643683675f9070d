#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bridge {

// The base directory codes of the "path" group, in the page-side library's numbering.
enum class BaseDirectory : std::uint8_t {
  audio = 1,
  cache,
  config,
  data,
  local_data,
  document,
  download,
  picture,
  public_share,
  video,
  resource,
  temp,
  app_config,
  app_data,
  app_local_data,
  app_cache,
  app_log,
  desktop,
  executable,
  font,
  home,
  runtime,
  template_files,
};

// What the folders are made from, read from the environment once per request. Absent values
// are folders the user does not have.
struct DirectoryInputs {
  std::string identifier;
  std::string home;
  std::string temp;
  std::string executable_dir;
  // XDG base directories.
  std::string config_home;
  std::string cache_home;
  std::string data_home;
  std::optional<std::string> runtime_dir;
  std::optional<std::string> bin_home;
  // XDG user directories.
  std::optional<std::string> music, documents, download, pictures, public_share, videos, desktop, templates;
};

// The folder of a code on the platform named by its target ("linux", or "darwin" for the macOS
// table); "unknown path" for a code the platform has no folder for, or an unknown code.
[[nodiscard]] base::Result<std::string> base_directory(std::uint64_t code, std::string_view target,
                                                       const DirectoryInputs& inputs);

// This process's inputs as the environment has them now: the XDG base directories (absolute
// settings only, as the window-state file's folder is found), the user directories through GLib,
// $HOME or the user database, the executable's folder.
[[nodiscard]] DirectoryInputs current_directory_inputs(std::string identifier);

}  // namespace bridge
