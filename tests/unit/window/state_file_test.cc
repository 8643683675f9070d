// The window-state file: reading, writing and replacing it safely.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch.h"
#include "window/state_file.h"

namespace {

using window_state::parse_state_file;
using window_state::RecordCache;
using window_state::WindowStateRecord;

// Holds all ten members with non-zero prev values and a negative x. The cases below embed it in
// larger texts, and full_record + 1 skips its opening brace.
const char* const full_record =
    R"({"width": 1000, "height": 700, "x": -20, "y": 40, "prev_x": 5, "prev_y": 6,)"
    R"( "maximized": true, "visible": false, "decorated": false, "fullscreen": true})";

using window_test::read_text;
using window_test::scratch;

// The second record sits at the type limits: width is the u32 maximum, x is INT32_MIN and y is
// INT32_MAX. Its extra "theme" member is skipped, and "{}" gives an empty cache.
TEST(StateFile, ReadsEveryMemberAndIgnoresUnknownOnes) {
  auto cache = parse_state_file(std::string(R"({"main": )") + full_record +
                                R"(, "other": {"width": 4294967295, "height": 1, "x": -2147483648, "y": 2147483647,)"
                                R"( "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true,)"
                                R"( "fullscreen": false, "theme": "dark"}})");
  ASSERT_TRUE(cache) << cache.error().message;
  ASSERT_EQ(cache->size(), 2u);
  EXPECT_EQ(cache->at("main"), (WindowStateRecord{1000, 700, -20, 40, 5, 6, true, false, false, true}));
  EXPECT_EQ(cache->at("other"), (WindowStateRecord{4294967295u, 1, INT32_MIN, INT32_MAX, 0, 0, false, true, true, false}));
  EXPECT_TRUE(parse_state_file("{}").value().empty());
}

// Several cases pair a valid "good" record with a faulty one, and the parse still fails, so
// nothing is kept from a flawed file. "duplicated member" drops full_record's brace, so "width"
// appears twice. The numeric cases are one past each type's range (4294967296 and 2147483648) or
// are fractional, a number in place of a boolean, or null.
TEST(StateFile, AnyFaultMakesTheWholeFileUnreadable) {
  const std::string nine_members =
      R"({"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true,)"
      R"( "decorated": true})";
  const std::string good = std::string(R"("good": )") + full_record;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"not JSON", "window state"},
      {"truncated", std::string(R"({"main": )") + full_record},
      {"not an object", "[1, 2]"},
      {"record not an object", "{" + good + R"(, "main": 5})"},
      {"nine members", "{" + good + R"(, "main": )" + nine_members + "}"},
      {"duplicated member", std::string(R"({"main": {"width": 1, )") + (full_record + 1) + "}"},
      {"duplicated label", std::string(R"({"main": )") + full_record + R"(, "main": )" + full_record + "}"},
      {"negative width", R"({"main": {"width": -1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"width above u32", R"({"main": {"width": 4294967296, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"x above i32", R"({"main": {"width": 1, "height": 1, "x": 2147483648, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"fractional size", R"({"main": {"width": 1.5, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"boolean as number", R"({"main": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": 0, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"null member", R"({"main": {"width": 1, "height": 1, "x": null, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})"},
      {"trailing text", std::string("{") + good + "} {}"},
  };
  for (const auto& [what, text] : cases) {
    EXPECT_FALSE(parse_state_file(text)) << what;
  }
}

// The output uses two-space indentation, members in record order and no trailing newline. The
// round trip with a label holding quotes checks that labels are escaped and read back unchanged.
TEST(StateFile, WritesPrettyTextInMemberOrderAndReadsItBack) {
  RecordCache cache;
  cache["main"] = {1280, 800, 100, -50, 3, 4, false, true, true, false};
  const std::string text = window_state::serialise_state_file(cache);
  EXPECT_EQ(text,
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1280,\n"
            "    \"height\": 800,\n"
            "    \"x\": 100,\n"
            "    \"y\": -50,\n"
            "    \"prev_x\": 3,\n"
            "    \"prev_y\": 4,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  cache["second \"window\""] = {1, 2, INT32_MIN, INT32_MAX, -1, -2, true, false, false, true};
  EXPECT_EQ(parse_state_file(window_state::serialise_state_file(cache)).value(), cache);
}

TEST(StateFile, ReadsFilesLargerThanOneBufferAndRefusesHugeOnes) {
  const auto directory = scratch("read");
  RecordCache cache;
  // One hundred records push the text past 16384 bytes, so reading must go beyond two 8192-byte
  // buffers.
  for (int i = 0; i < 100; ++i) cache["window-" + std::to_string(i)] = {static_cast<std::uint32_t>(i), 2, i, -i, 0, 0, false, true, true, false};
  const std::string text = window_state::serialise_state_file(cache);
  ASSERT_GT(text.size(), 8192u * 2);
  std::ofstream(directory / "state.json", std::ios::binary) << text;
  EXPECT_EQ(window_state::read_state_file(directory / "state.json").value(), cache);

  EXPECT_FALSE(window_state::read_state_file(directory / "missing.json"));
  // The braces around max_state_file_size spaces make valid JSON of max+2 bytes, so refusing it
  // shows the size limit acts before parsing.
  std::ofstream(directory / "huge.json", std::ios::binary)
      << "{" << std::string(window_state::max_state_file_size, ' ') << "}";
  EXPECT_FALSE(window_state::read_state_file(directory / "huge.json"));
}

// Missing parent directories are created. The longer second write and the shorter third replace
// the whole content, and permissions set to 0640 survive the replacement.
TEST(StateFile, ReplacesTheFileWholeAndCreatesItsDirectory) {
  const auto directory = scratch("write");
  const auto file = directory / "nested" / "config" / ".window-state.json";
  ASSERT_TRUE(window_state::write_file_atomically(file, "first"));
  EXPECT_EQ(read_text(file), "first");
  ASSERT_TRUE(window_state::write_file_atomically(file, "second, longer"));
  EXPECT_EQ(read_text(file), "second, longer");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  ASSERT_TRUE(window_state::write_file_atomically(file, "third"));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
  // Nothing but the file itself is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(StateFile, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  const auto directory = scratch("fail");
  // A file where the directory should be.
  std::ofstream(directory / "blocked") << "not a directory";
  // The parent path is a regular file, so the write fails, and its message names the path while
  // the file keeps its content.
  auto blocked = window_state::write_file_atomically(directory / "blocked" / ".window-state.json", "{}");
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().message.find("blocked"), std::string::npos) << blocked.error().message;
  EXPECT_EQ(read_text(directory / "blocked"), "not a directory");

  // A directory where the file should be: the rename fails and the temporary file goes away.
  const auto file = directory / "state";
  std::filesystem::create_directories(file / "inside");
  EXPECT_FALSE(window_state::write_file_atomically(file, "new"));
  EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
  // Only "blocked" and "state" remain in the directory, so the temporary file from the failed
  // rename was removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 2);
}

// The test shows a six-character suffix after the file name being removed, while the file itself,
// ".bak", a seven-character suffix and other files' names all stay.
TEST(StateFile, LeftoverTemporariesAreRemovedAndNothingElse) {
  const auto directory = scratch("leftovers");
  for (const char* name : {".window-state.json.Ab3dE9", ".window-state.json.zzzzzz", ".window-state.json",
                           ".window-state.json.bak", "other.XXXXXX", ".window-state.json.1234567"}) {
    std::ofstream(directory / name) << "x";
  }
  window_state::remove_leftover_temporaries(directory / ".window-state.json");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".window-state.json", ".window-state.json.1234567",
                                            ".window-state.json.bak", "other.XXXXXX"}));
}

// 63 is bits 0 through 5, the widest value accepted. Any higher bit is refused, and the message
// echoes the whole value in decimal, up to the u32 maximum.
TEST(StateFlags, BitsOutsideTheSixKindsAreRefused) {
  EXPECT_EQ(window_state::check_flags(0).value(), 0u);
  EXPECT_EQ(window_state::check_flags(63).value(), 63u);
  EXPECT_EQ(window_state::check_flags(64).error().message, "Invalid state flags bits: 64");
  EXPECT_EQ(window_state::check_flags(4294967295u).error().message, "Invalid state flags bits: 4294967295");
}

}  // namespace
