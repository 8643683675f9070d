/*
 * Checks update's platform helpers: the platform this build reports, how an executable path maps
 * to the install location, and which program and arguments a relaunch uses.
 */
#include <gtest/gtest.h>

#include <map>

#include "update/platform.h"

namespace {

namespace fs = std::filesystem;

TEST(Platform, ThisBuildIsLinuxOnItsOwnArchitecture) {
  auto platform = update::build_platform();
  ASSERT_TRUE(platform) << platform.error().message;
  EXPECT_EQ(platform->target, "linux");
#if defined(__x86_64__)
  // The architecture is asserted only on x86_64 builds; every other field is checked on all
  // builds.
  EXPECT_EQ(platform->arch, "x86_64");
#endif
  EXPECT_EQ(platform->bundle_kind, "app");
  EXPECT_EQ(update::macos_platform().target, "darwin");
  EXPECT_EQ(update::macos_platform().arch, "aarch64");
}

// Cases: on Linux the location is the executable's directory. Inside a .app bundle's
// Contents/MacOS it is the .app itself, and even "/Contents/MacOS/qorval" gives "/". Relative
// paths fail with the fixed message.
TEST(Platform, InstallLocationIsTheExecutablesDirectoryOrTheMacBundle) {
  struct Case {
    const char* executable;
    const char* location;  // empty: fails
  } cases[] = {
      {"/opt/qorval/qorval", "/opt/qorval"},
      {"/home/u/Apps/QORVAL/bin/qorval", "/home/u/Apps/QORVAL/bin"},
      {"/Applications/QORVAL.app/Contents/MacOS/qorval", "/Applications/QORVAL.app"},
      {"/Contents/MacOS/qorval", "/"},
      {"Contents/MacOS/qorval", ""},
      {"qorval", ""},
  };
  for (const auto& c : cases) {
    auto location = update::install_location_for(c.executable);
    if (*c.location == '\0') {
      ASSERT_FALSE(location) << c.executable;
      EXPECT_EQ(location.error().message, "Failed to determine updater package extract path.");
    } else {
      ASSERT_TRUE(location) << c.executable;
      EXPECT_EQ(*location, fs::path(c.location)) << c.executable;
    }
  }
}

TEST(Platform, RelaunchStartsTheBundlesNamedExecutableWithTheSameArguments) {
  // The read callback serves Info.plist contents from this map, so no real files are touched.
  const std::map<fs::path, std::string> files = {
      {"/Applications/QORVAL.app/Contents/Info.plist",
       "<?xml version=\"1.0\"?>\n<plist><dict>\n  <key>CFBundleName</key><string>QORVAL</string>\n"
       "  <key>CFBundleExecutable</key>\n  <string>qorval-next</string>\n</dict></plist>"},
      {"/Applications/Broken.app/Contents/Info.plist",
       "<plist><dict><key>CFBundleExecutable</key><string>../../evil</string></dict></plist>"}};
  auto read = [&](const fs::path& path) -> std::optional<std::string> {
    if (auto it = files.find(path); it != files.end()) return it->second;
    return std::nullopt;
  };
  const std::vector<std::string> arguments = {"qorval://open", "--flag"};

  // CFBundleExecutable picks the program within Contents/MacOS, and the arguments pass through
  // unchanged.
  auto mac = update::relaunch_command("/Applications/QORVAL.app/Contents/MacOS/qorval", arguments, read);
  EXPECT_EQ(mac.program, fs::path("/Applications/QORVAL.app/Contents/MacOS/qorval-next"));
  EXPECT_EQ(mac.arguments, arguments);

  // With no plist, or with a CFBundleExecutable containing "..", the running executable is
  // relaunched instead.
  auto no_plist = update::relaunch_command("/Applications/Other.app/Contents/MacOS/other", arguments, read);
  EXPECT_EQ(no_plist.program, fs::path("/Applications/Other.app/Contents/MacOS/other"));

  auto unsafe_name = update::relaunch_command("/Applications/Broken.app/Contents/MacOS/b", {}, read);
  EXPECT_EQ(unsafe_name.program, fs::path("/Applications/Broken.app/Contents/MacOS/b"));

  // A Linux path involves no bundle, so the executable relaunches as it is with the same
  // arguments.
  auto linux_exe = update::relaunch_command("/opt/qorval/qorval", arguments, read);
  EXPECT_EQ(linux_exe.program, fs::path("/opt/qorval/qorval"));
  EXPECT_EQ(linux_exe.arguments, arguments);
}

}  // namespace
