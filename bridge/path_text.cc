/*
 * Splits, normalises and takes apart "/" separated path text without touching the file system.
 * components() is the splitter the rest build on: normalize_path, path_dirname and the name
 * functions read its list, while join_paths and resolve_paths only concatenate and then normalise.
 */
#include "bridge/path_text.h"

#include "base/percent_encoding.h"

namespace bridge {
namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  // Looping while at <= size also reads the part after the last separator; empty and "." parts are
  // skipped, so "/a//./b/" gives ["a", "b"] and an empty path gives none.
  while (at <= path.size()) {
    const auto end = std::min(path.find('/', at), path.size());
    const auto part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

// The last component as a name: none for the root, an empty path or "..".
std::string_view last_name(std::string_view path) {
  const auto parts = components(path);
  if (parts.empty() || parts.back() == "..") return {};
  return parts.back();
}

}  // namespace

base::Result<void> check_path_text(std::string_view path) {
  if (!base::is_valid_utf8(path) || path.find('\0') != std::string_view::npos) {
    return base::fail("path contains invalid UTF-8 characters");
  }
  return {};
}

std::string normalize_path(std::string_view path) {
  const bool absolute = path_is_absolute(path);
  std::vector<std::string_view> kept;
  for (const auto part : components(path)) {
    if (part != "..") {
      kept.push_back(part);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!absolute) {
      kept.push_back(part);
    }
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

std::string join_paths(const std::vector<std::string>& paths) {
  std::string joined;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) joined += '/';
    joined += paths[i];
  }
  // An absolute element does not restart the path here: ["a", "/b"] gives "a/b".
  return normalize_path(joined);
}

std::string resolve_paths(std::string_view start, const std::vector<std::string>& paths) {
  std::string result(start);
  for (const auto& path : paths) {
    // With start "/x" and ["y", "/z", "w"] the text goes "/x/y", then "/z", then "/z/w"; empty
    // elements are skipped.
    if (path_is_absolute(path)) {
      result = path;
    } else if (!path.empty()) {
      result += '/';
      result += path;
    }
  }
  return normalize_path(result);
}

base::Result<std::string> path_dirname(std::string_view path) {
  const auto parts = components(path);
  if (parts.empty()) return base::fail("path does not have a parent");
  // Because it works on components, "/a" gives "/" and "/a/b//" gives "/a".
  if (parts.size() == 1) {
    if (path_is_absolute(path)) return std::string("/");
    return base::fail("path does not have a parent");
  }
  std::string out = path_is_absolute(path) ? "/" : "";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

base::Result<std::string> path_extname(std::string_view path) {
  const auto name = last_name(path);
  // The last dot counts, so "archive.tar.gz" gives "gz"; a name ending in a dot gives none.
  const auto dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
    return base::fail("path does not have an extension");
  }
  return std::string(name.substr(dot + 1));
}

base::Result<std::string> path_basename(std::string_view path, std::string_view ext) {
  auto name = last_name(path);
  if (name.empty()) return base::fail("path does not have a basename");
  // Only a longer name loses the suffix: ".txt" with ext ".txt" stays whole.
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.remove_suffix(ext.size());
  return std::string(name);
}

}  // namespace bridge
