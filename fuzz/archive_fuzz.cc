// libFuzzer entry point for unpacking an update package. Each input is unpacked into a fresh
// folder inside a private parent; besides not crashing, nothing may appear in the parent but that
// folder, no file outside may change, and nothing unpacked may carry a set-ID bit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "update/archive_extract.h"

namespace fs = std::filesystem;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Sandbox {
  fs::path parent;
  fs::path victim;
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "qorval-archive-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr);
    parent = pattern;
    victim = parent / "victim";
    std::ofstream(victim) << "untouched";
  }
};

Sandbox& sandbox() {
  static Sandbox instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sandbox& box = sandbox();
  const fs::path destination = box.parent / "unpacked";
  fs::create_directory(destination);
  (void)update::extract_package(std::span(data, size), fs::canonical(destination));

  std::error_code error;
  for (const auto& entry : fs::directory_iterator(box.parent)) {
    check(entry.path() == destination || entry.path() == box.victim);
  }
  std::ifstream in(box.victim);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  check(text == "untouched");
  check(fs::hard_link_count(box.victim, error) == 1);
  for (auto it = fs::recursive_directory_iterator(destination, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) check((info.st_mode & 07000) == 0);
  }
  fs::permissions(destination, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(destination, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(destination, error);
  check(!error);
  return 0;
}
