// The packaging kind marker: a copy of an executable, patched as a packaging step would patch it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bridge/bundle_type.h"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program through the shell and collects its standard output. The exit status is ignored,
// and output is empty if popen fails.
std::string run(const std::filesystem::path& program) {
  std::string output;
  if (FILE* pipe = popen(program.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

class BundleType : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named per process so that concurrent runs do not collide.
    dir_ = std::filesystem::temp_directory_path() / ("bundle-type-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A copy of the probe with `bytes` written right after the marker's prefix.
  std::filesystem::path patched_copy(const std::string& name, const std::string& bytes) {
    const auto copy = dir_ / name;
    std::filesystem::copy_file(BUNDLE_TYPE_PROBE, copy);
    std::string image = read_file(copy);
    // Built here from two pieces, so that this test's own executable holds the prefix only once.
    const std::string prefix = std::string("QORVAL_BUNDLE") + "_KIND=";
    const auto at = image.find(prefix);
    EXPECT_NE(at, std::string::npos);
    // Searching again from one past the first hit must find nothing.
    EXPECT_EQ(image.find(prefix, at + 1), std::string::npos) << "the marker must be unique";
    // Without a marker the unpatched copy is returned; the failure is already recorded.
    if (at == std::string::npos) return copy;
    // Exactly bytes.size() bytes are overwritten, so the image keeps its length and offsets. Empty
    // bytes leave it unchanged.
    image.replace(at + prefix.size(), bytes.size(), bytes);
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << image;
    // The rewritten file gets owner permissions so that popen can execute it.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    return copy;
  }

  std::filesystem::path dir_;
};

TEST_F(BundleType, AnUntouchedExecutableHasNoneAndAPatchedOneHasItsKind) {
  EXPECT_EQ(run(BUNDLE_TYPE_PROBE), "null\n");
  EXPECT_EQ(run(patched_copy("untouched", "")), "null\n");
  // The length 4 includes the terminating NUL, which the field needs.
  EXPECT_EQ(run(patched_copy("deb", std::string("deb", 4))), "deb\n");
  EXPECT_EQ(run(patched_copy("appimage", std::string("appimage", 9))), "appimage\n");
  // A NUL-ended name that is not a known kind counts as none.
  EXPECT_EQ(run(patched_copy("unknown", std::string("zip", 4))), "null\n");
}

TEST(BundleTypeField, OnlyAKnownKindEndedByNulCounts) {
  using namespace std::string_literals;
  // Only a lowercase known name followed by a NUL is accepted, and bytes after the NUL are
  // ignored. Missing NUL, empty name, upper case or a trailing space give nullopt.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"________________"s, std::nullopt},   {"deb\0____________"s, "deb"},        {"rpm\0"s, "rpm"},
      {"msi\0"s, "msi"},                     {"nsis\0"s, "nsis"},                  {"appimage\0"s, "appimage"},
      {"deb_____________"s, std::nullopt},   {"\0_______________"s, std::nullopt}, {"DEB\0"s, std::nullopt},
      {"deb \0"s, std::nullopt},
  };
  for (const auto& [field, kind] : cases) EXPECT_EQ(bridge::bundle_type_of_field(field), kind) << field;
}

}  // namespace
