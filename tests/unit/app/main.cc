// The application is a process-lifetime object whose workers (the start-up update check among them)
// may still be running when the tests end; like the program, the tests end without running static
// destructors under them. Each test gets a runtime directory of its own, so the program's
// single-instance socket left listening by one test never takes the next test's launch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class PrivateRuntimeDirectory : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string directory = "/tmp/qorval-unit-XXXXXX";
    if (mkdtemp(directory.data())) {
      setenv("XDG_RUNTIME_DIR", directory.c_str(), 1);
      made_.push_back(directory);
    }
  }
  void remove_all() {
    std::error_code ignored;
    for (const auto& directory : made_) std::filesystem::remove_all(directory, ignored);
  }

 private:
  std::vector<std::string> made_;
};

}  // namespace

int main(int argc, char** argv) {
  // The program saves its window state at exit; keep it out of the user's own configuration.
  char config_home[] = "/tmp/unit-app-config-XXXXXX";
  if (mkdtemp(config_home)) setenv("XDG_CONFIG_HOME", config_home, 1);
  ::testing::InitGoogleTest(&argc, argv);
  auto* runtime = new PrivateRuntimeDirectory;
  ::testing::UnitTest::GetInstance()->listeners().Append(runtime);
  const int result = RUN_ALL_TESTS();
  runtime->remove_all();
  std::fflush(nullptr);
  std::_Exit(result);
}
