/*
 * Provides the "path" facility: handle claims its eight commands, and run sends each one to a
 * path-text helper or to base_directory. Each path the page sends is checked with check_path_text
 * before use, and each path answered back is checked again, so text the page could not read back
 * as the same path becomes an error answer. resolve_directory rebuilds the directory inputs from
 * the environment on every call and uses platform_name as the target.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "bridge/args.h"
#include "bridge/facilities.h"
#include "bridge/path_directories.h"
#include "bridge/path_text.h"
#include "bridge/names.h"
#include "shell/app.h"

namespace bridge {
namespace {

using shell::answer_error;
using shell::answer_ok;
using shell::CallAnswer;

// The text argument under `key`, checked as a path.
base::Result<std::string> path_argument(const Args& args, std::string_view key) {
  auto path = args.required<std::string>(key);
  if (!path) return path;
  if (auto checked = check_path_text(*path); !checked) return std::unexpected(checked.error());
  return path;
}

base::Result<std::vector<std::string>> path_list(const Args& args) {
  // Static, so the std::function wrapping read_text_list is built only once.
  static const std::function<base::Result<std::vector<std::string>>(const shell::Json&)> reader = read_text_list;
  auto paths = args.required_with<std::vector<std::string>>("paths", reader);
  if (!paths) return paths;
  for (const auto& path : *paths) {
    if (auto checked = check_path_text(path); !checked) return std::unexpected(checked.error());
  }
  return paths;
}

// Answers a path text, refusing one the page could not read back as the same path.
CallAnswer path_answer(base::Result<std::string> path) {
  if (!path) return answer_error(path.error().message);
  if (auto checked = check_path_text(*path); !checked) return answer_error(checked.error().message);
  return answer_ok(*path);
}

CallAnswer resolve_directory(shell::App& app, const Args& args) {
  auto code = args.required<std::uint64_t>("directory");
  if (!code) return answer_error(code.error().message);
  auto path = args.optional<std::string>("path");
  if (!path) return answer_error(path.error().message);
  // The Result was checked above; the inner optional is empty when the page sent no path.
  if (*path) {
    if (auto checked = check_path_text(**path); !checked) return answer_error(checked.error().message);
  }
  auto folder = base_directory(*code, platform_name, current_directory_inputs(app.context().identifier));
  if (!folder) return answer_error(folder.error().message);
  // An empty path answers the bare folder: directory 21 (home) with path "" answers home itself.
  if (*path && !(*path)->empty()) return path_answer(join_paths({*folder, **path}));
  return path_answer(*folder);
}

CallAnswer resolve(const Args& args) {
  auto paths = path_list(args);
  if (!paths) return answer_error(paths.error().message);
  std::error_code error;
  // Relative paths resolve against the process's working directory as it is at the time of the
  // call.
  const auto current = std::filesystem::current_path(error);
  if (error) return answer_error(error.message());
  return path_answer(resolve_paths(current.string(), *paths));
}

CallAnswer run(shell::App& app, const shell::Invocation& call) {
  const Args args(call);
  const std::string& command = call.command;
  if (command == "resolve_directory") return resolve_directory(app, args);
  if (command == "resolve") return resolve(args);
  if (command == "join") {
    auto paths = path_list(args);
    return paths ? path_answer(join_paths(*paths)) : answer_error(paths.error().message);
  }
  // Each remaining command takes a single path argument, so it is read and checked once here.
  auto path = path_argument(args, "path");
  if (!path) return answer_error(path.error().message);
  if (command == "normalize") return path_answer(normalize_path(*path));
  if (command == "dirname") return path_answer(path_dirname(*path));
  if (command == "extname") return path_answer(path_extname(*path));
  if (command == "is_absolute") return answer_ok(path_is_absolute(*path));
  // basename
  auto ext = args.optional<std::string>("ext");
  if (!ext) return answer_error(ext.error().message);
  // A missing ext is passed on as an empty string.
  return path_answer(path_basename(*path, ext->value_or("")));
}

class PathFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "path"; }

  bool handle(shell::App& app, shell::Invocation& call) override {
    static constexpr std::string_view commands[] = {"resolve_directory", "resolve", "normalize", "join",
                                                    "dirname", "extname", "basename", "is_absolute"};
    // Returns false without responding for a command outside the list; any listed command is
    // always answered here, with success or an error.
    if (std::find(std::begin(commands), std::end(commands), call.command) == std::end(commands)) return false;
    call.respond(run(app, call));
    return true;
  }
};

}  // namespace

std::unique_ptr<shell::Facility> make_path_facility() { return std::make_unique<PathFacility>(); }

}  // namespace bridge
