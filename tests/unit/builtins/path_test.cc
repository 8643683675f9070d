/*
 * Tests the path helpers both as plain functions and through the bridge. base_directory maps a
 * numeric directory code and a target system name to a folder built from a DirectoryInputs set;
 * where no folder exists, it answers an "unknown path" error. The text helpers normalize, join,
 * resolve and split paths by their text alone. The last test sends the same operations as path
 * commands, including resolve_directory, which reads its inputs from the process environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "bridge/path_directories.h"
#include "bridge/path_text.h"
#include "tests/unit/builtins/builtins_fixture.h"

namespace builtins_test {
namespace {

// Fills every input with a fixed folder under one sample home, so that expected results can be
// written out in full; the runtime and bin inputs stay unset.
bridge::DirectoryInputs sample_inputs() {
  bridge::DirectoryInputs in;
  in.identifier = "com.qorval.app";
  in.home = "/home/ann";
  in.temp = "/tmp";
  in.executable_dir = "/opt/qorval";
  in.config_home = "/home/ann/.config";
  in.cache_home = "/home/ann/.cache";
  in.data_home = "/home/ann/.local/share";
  in.music = "/home/ann/Music";
  in.documents = "/home/ann/Documents";
  in.download = "/home/ann/Downloads";
  in.pictures = "/home/ann/Pictures";
  in.public_share = "/home/ann/Public";
  in.videos = "/home/ann/Videos";
  in.desktop = "/home/ann/Desktop";
  in.templates = "/home/ann/Templates";
  return in;
}

TEST(PathDirectories, EveryCodeOnLinuxAndMacos) {
  struct Case {
    int code;
    const char* linux_folder;  // "" : unknown path
    const char* macos_folder;
  };
  // Codes 0 and 24 fall outside the table, and 22 needs the runtime input, so all three are
  // unknown on both targets. On darwin the folders come from the home instead of the XDG inputs,
  // and code 11 takes the executable folder's parent plus Resources.
  const Case cases[] = {
      {1, "/home/ann/Music", "/home/ann/Music"},
      {2, "/home/ann/.cache", "/home/ann/Library/Caches"},
      {3, "/home/ann/.config", "/home/ann/Library/Application Support"},
      {4, "/home/ann/.local/share", "/home/ann/Library/Application Support"},
      {5, "/home/ann/.local/share", "/home/ann/Library/Application Support"},
      {6, "/home/ann/Documents", "/home/ann/Documents"},
      {7, "/home/ann/Downloads", "/home/ann/Downloads"},
      {8, "/home/ann/Pictures", "/home/ann/Pictures"},
      {9, "/home/ann/Public", "/home/ann/Public"},
      {10, "/home/ann/Videos", "/home/ann/Movies"},
      {11, "/opt/qorval", "/opt/Resources"},
      {12, "/tmp", "/tmp"},
      {13, "/home/ann/.config/com.qorval.app", "/home/ann/Library/Application Support/com.qorval.app"},
      {14, "/home/ann/.local/share/com.qorval.app", "/home/ann/Library/Application Support/com.qorval.app"},
      {15, "/home/ann/.local/share/com.qorval.app", "/home/ann/Library/Application Support/com.qorval.app"},
      {16, "/home/ann/.cache/com.qorval.app", "/home/ann/Library/Caches/com.qorval.app"},
      {17, "/home/ann/.local/share/com.qorval.app/logs", "/home/ann/Library/Logs/com.qorval.app"},
      {18, "/home/ann/Desktop", "/home/ann/Desktop"},
      {19, "/home/ann/.local/bin", ""},
      {20, "/home/ann/.local/share/fonts", "/home/ann/Library/Fonts"},
      {21, "/home/ann", "/home/ann"},
      {22, "", ""},
      {23, "/home/ann/Templates", ""},
      {0, "", ""},
      {24, "", ""},
  };
  const auto inputs = sample_inputs();
  for (const auto& c : cases) {
    for (const auto& [target, expected] : {std::pair{"linux", c.linux_folder}, std::pair{"darwin", c.macos_folder}}) {
      auto folder = bridge::base_directory(c.code, target, inputs);
      if (*expected == '\0') {
        ASSERT_FALSE(folder) << target << " " << c.code;
        EXPECT_EQ(folder.error().message, "unknown path");
      } else {
        ASSERT_TRUE(folder) << target << " " << c.code;
        EXPECT_EQ(*folder, expected) << target << " " << c.code;
      }
    }
  }
}

// With the download folder unset, code 7 is unknown. Setting the runtime and bin inputs makes
// codes 22 and 19 use them, replacing the bin default under the home.
TEST(PathDirectories, LinuxFoldersTheUserDoesNotHaveAreUnknownAndXdgSettingsWin) {
  auto inputs = sample_inputs();
  inputs.download.reset();
  inputs.runtime_dir = "/run/user/1000";
  inputs.bin_home = "/home/ann/bin";
  EXPECT_EQ(bridge::base_directory(7, "linux", inputs).error().message, "unknown path");
  EXPECT_EQ(*bridge::base_directory(22, "linux", inputs), "/run/user/1000");
  EXPECT_EQ(*bridge::base_directory(19, "linux", inputs), "/home/ann/bin");
}

TEST(PathText, NormalizeJoinResolve) {
  struct Case {
    const char* path;
    const char* normalized;
  };
  // Normalization works on the text alone: a .. above the root is dropped for absolute paths but
  // kept for relative ones, so ../a/../../b gives ../../b, and an empty result becomes a single
  // dot.
  const Case cases[] = {
      {"/a/b/../c/./d", "/a/c/d"}, {"a//b///c/", "a/b/c"}, {"/../..", "/"}, {"../a/../../b", "../../b"},
      {"a/..", "."},              {"", "."},              {"/", "/"},     {"./", "."},
      {"/a/./b/..", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::normalize_path(c.path), c.normalized) << c.path;

  // Pieces are joined with one slash and then normalized, so ann/ followed by ../bob cancels out.
  EXPECT_EQ(bridge::join_paths({"/home", "ann/", "../bob", "x.json"}), "/home/bob/x.json");
  EXPECT_EQ(bridge::join_paths({"a", "/b"}), "a/b");  // joined, not restarted
  EXPECT_EQ(bridge::join_paths({}), ".");
  EXPECT_EQ(bridge::resolve_paths("/work", {"a", "../b", "c"}), "/work/b/c");
  // resolve_paths starts again at any absolute piece, so /etc discards /work/a, and x/.. then
  // cancels out.
  EXPECT_EQ(bridge::resolve_paths("/work", {"a", "/etc", "x/.."}), "/etc");
  EXPECT_EQ(bridge::resolve_paths("/work", {}), "/work");
  EXPECT_TRUE(bridge::path_is_absolute("/x"));
  EXPECT_FALSE(bridge::path_is_absolute("x/y"));
}

TEST(PathText, ComponentsAndTheirMissingPartErrors) {
  EXPECT_EQ(*bridge::path_dirname("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(*bridge::path_dirname("/a"), "/");
  EXPECT_EQ(*bridge::path_dirname("a/b/"), "a");
  EXPECT_EQ(*bridge::path_extname("/a/b.tar.gz"), "gz");
  EXPECT_EQ(*bridge::path_basename("/a/b/state.json"), "state.json");
  // The suffix is cut only when the base name ends with it; otherwise the name is left unchanged.
  EXPECT_EQ(*bridge::path_basename("/a/b/state.json", ".json"), "state");
  EXPECT_EQ(*bridge::path_basename("/a/b/state.json", ".txt"), "state.json");
  EXPECT_EQ(*bridge::path_basename("dir/"), "dir");

  for (const char* path : {"/", "", "a"}) {
    EXPECT_EQ(bridge::path_dirname(path).error().message, "path does not have a parent") << path;
  }
  // A leading dot, a trailing dot, the root and a final .. component all count as having no
  // extension.
  for (const char* path : {"/a/b", "/a/.hidden", "/a/b.", "/", "/a.b/.."}) {
    EXPECT_EQ(bridge::path_extname(path).error().message, "path does not have an extension") << path;
  }
  for (const char* path : {"/", "", "a/.."}) {
    EXPECT_EQ(bridge::path_basename(path).error().message, "path does not have a basename") << path;
  }
}

using PathCommands = BuiltinsFixture;

// The commands wrap the same helpers; errors come back as JSON strings, and an argument of the
// wrong type is reported with the argument and command names.
TEST_F(PathCommands, AnswerOverTheBridge) {
  auto call = [this](const std::string& command, const std::string& body) {
    return BuiltinsFixture::call("plugin:path|" + command, body);
  };
  EXPECT_EQ(call("basename", R"({"path": "/x/.window-state.json", "ext": ".json"})"), "\".window-state\"");
  EXPECT_EQ(call("dirname", R"({"path": "/"})"), "\"path does not have a parent\"");
  EXPECT_EQ(call("join", R"({"paths": ["/a", "b", "..", "c"]})"), "\"/a/c\"");
  EXPECT_EQ(call("is_absolute", R"({"path": "rel"})"), "false");
  EXPECT_EQ(call("normalize", R"({"path": "a\u0000b"})"), "\"path contains invalid UTF-8 characters\"");
  EXPECT_EQ(call("join", R"({"paths": "a"})"),
            "\"invalid args `paths` for command `join`: invalid type: string \\\"a\\\", expected a sequence\"");

  // resolve_directory reads XDG_RUNTIME_DIR for code 22, so the test changes it and, at the end,
  // restores the previous value or unsets it.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string restore = saved ? saved : "";
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(call("resolve_directory", R"({"directory": 22})"), "\"unknown path\"");
  setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
  // The optional path is appended and normalized, so q/../sock leaves just sock under the runtime
  // folder.
  EXPECT_EQ(call("resolve_directory", R"({"directory": 22, "path": "q/../sock"})"), "\"/run/user/7/sock\"");
  // A byte in the variable that is not valid UTF-8 is refused rather than passed on.
  setenv("XDG_RUNTIME_DIR", "/run/\xff", 1);
  EXPECT_EQ(call("resolve_directory", R"({"directory": 22})"), "\"path contains invalid UTF-8 characters\"");
  if (saved) {
    setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace builtins_test
