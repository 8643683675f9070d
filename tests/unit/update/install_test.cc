/*
 * Exercises update::install_update against a scratch install location. Each test builds or loads a
 * gzip tar package, installs it over the old bundle that make_old_bundle creates, and judges the
 * result with bundle_state and names_in. make_tar_gz writes hand-made archives in memory, so
 * hostile entries can be fed in: parent components, absolute paths, symlink and hard-link escapes,
 * and device nodes. InstallHooks steer each run: allow_exchange chooses between the exchange path
 * and two renames, and at_step lets a test interfere with, or kill, the install at a named
 * InstallStep, with in_child containing the kill. The PrivilegedInstall tests need root and check
 * that only a package whose signature verifies gets installed.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"
#include "update/archive_extract.h"
#include "update/command.h"
#include "update/install.h"
#include "update/privileged_install.h"

namespace {

using namespace update_test;

// One entry of a hand-made archive.
struct Entry {
  // hardlink entries are typed as regular files but carry a hardlink target, and char_device
  // entries get a fixed device number.
  enum Kind { file, directory, symlink, hardlink, char_device } kind;
  std::string path;
  std::string data;  // file contents, or the link target
  // Passed to archive_entry_set_perm, so for directories the bits must be given explicitly, as the
  // cases below do with 0755.
  int mode = 0644;
};

// Writes the entries, in order, into a fixed 1 MiB buffer as a gzip-compressed restricted pax tar.
// archive_write_open_memory records the byte count in used, and the buffer is trimmed to that
// count at the end.
std::vector<std::uint8_t> make_tar_gz(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> buffer(1 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, e.mode);
    switch (e.kind) {
      case Entry::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // Only regular files get a size, so every other kind is written as a header with no body.
        archive_entry_set_size(entry, e.data.size());
        break;
      case Entry::directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case Entry::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
      case Entry::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.data.c_str());
        break;
      case Entry::char_device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
    }
    archive_write_header(writer, entry);
    // Data is written only for Entry::file, so a hardlink entry has no body even though its type
    // is AE_IFREG.
    if (e.kind == Entry::file) archive_write_data(writer, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  // Trims the buffer to the bytes libarchive actually wrote, which is the compressed archive.
  buffer.resize(used);
  return buffer;
}

// "old", "new", "missing" or "broken".
std::string bundle_state(const fs::path& location) {
  // With the error_code overloads, a missing file yields a false or mismatching value instead of
  // an exception.
  std::error_code error;
  // symlink_status is used so that a dangling symlink left at the location counts as present
  // rather than missing.
  if (!fs::exists(fs::symlink_status(location, error))) return "missing";
  const auto version = read_text(location / "VERSION");
  // "old" requires all three markers; a tree that mixes old and new files falls through to
  // "broken".
  if (version == "old version\n" && fs::exists(location / "old-only.txt") &&
      read_text(location / "bin/qorval") == "#!/bin/sh\necho old\n") {
    return "old";
  }
  // The absence of old-only.txt proves the new tree replaced the old one rather than merging into
  // it, and blob.bin must be exactly 300000 bytes. If file_size fails, it returns the all-ones
  // error value, which never matches.
  if (version == "new version\n" && !fs::exists(location / "old-only.txt") &&
      read_text(location / "bin/qorval") == "#!/bin/sh\necho new\n" &&
      fs::file_size(location / "share/docs/blob.bin", error) == 300000) {
    return "new";
  }
  return "broken";
}

// Sorted, so a result can be compared with a single-name vector. Tests use it to prove that no
// staging or backup directories were left beside the bundle.
std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test starts with the old bundle at scratch/apps/QORVAL and an "outside" directory holding
// only "victim". Any escape from the bundle would show up in "outside". package holds the bytes of
// the package.tar.gz fixture.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apps = scratch.path / "apps";
    install = apps / "QORVAL";
    outside = scratch.path / "outside";
    make_old_bundle(install);
    fs::create_directories(outside);
    write_text(outside / "victim", "untouched\n");
    package = read_bytes(fixture("package.tar.gz"));
  }
  ScratchDir scratch;
  fs::path apps, install, outside;
  std::vector<std::uint8_t> package;
};

TEST_F(InstallTest, ReplacesTheBundleWithThePackagesContents) {
  // Both replacement strategies run in turn, and the bundle is rebuilt each time because the
  // previous pass has already replaced it.
  for (bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "exchange" : "two renames");
    fs::remove_all(install);
    make_old_bundle(install);
    update::InstallHooks hooks;
    hooks.allow_exchange = exchange;
    auto installed = update::install_update(package, "", install, hooks);
    ASSERT_TRUE(installed) << installed.error().message;

    EXPECT_EQ(bundle_state(install), "new");
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});  // no temporary directories left
    struct stat info {};
    ASSERT_EQ(::stat((install / "bin/qorval").c_str(), &info), 0);
    // The modes and the mtime checked below come from the package's entries, and the set-user-ID
    // bit must be stripped, as on helper.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((install / "bin/helper").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);  // set-user-ID dropped
    ASSERT_EQ(::stat((install / "VERSION").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1622548800);  // 2021-06-01 12:00 UTC, from the archive
    ASSERT_EQ(::stat(install.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(fs::read_symlink(install / "share/version-link"), fs::path("../VERSION"));
  }
}

// Each case is installed as its own archive and must be refused without side effects. Afterwards
// the old bundle must be intact, apps must hold nothing else, and "victim" must be alone and
// unchanged with a single link. In the relative symlink case, the long run of ".." climbs to the
// root, so the absolute path appended after it reaches "outside" from anywhere in the scratch
// tree.
TEST_F(InstallTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
  const std::string out = outside.string();
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  } cases[] = {
      {"parent component", {{Entry::directory, "app/", "", 0755}, {Entry::file, "app/../../outside/pwned", "x"}}},
      {"leading parent", {{Entry::file, "../outside/pwned", "x"}}},
      {"absolute path", {{Entry::file, out + "/pwned", "x"}}},
      {"write through absolute symlink",
       {{Entry::directory, "app/", "", 0755}, {Entry::symlink, "app/link", out}, {Entry::file, "app/link/pwned", "x"}}},
      {"write through relative symlink",
       {{Entry::directory, "app/", "", 0755}, {Entry::directory, "app/a/", "", 0755},
        {Entry::symlink, "app/a/link", "../../../../../../../../../../../../../.." + out},
        {Entry::file, "app/a/link/pwned", "x"}}},
      {"hard link out, absolute", {{Entry::hardlink, "app/h", out + "/victim"}, {Entry::file, "app/h", "pwned\n"}}},
      {"hard link out, parent", {{Entry::hardlink, "app/h", "app/../../outside/victim"}}},
      {"hard link through symlink",
       {{Entry::symlink, "app/link", out}, {Entry::hardlink, "app/h", "app/link/victim"}, {Entry::file, "app/h", "pwned\n"}}},
      {"device node", {{Entry::char_device, "app/null", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto installed = update::install_update(make_tar_gz(c.entries), "", install);
    EXPECT_FALSE(installed);
    EXPECT_EQ(bundle_state(install), "old");
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
    EXPECT_EQ(names_in(outside), std::vector<std::string>{"victim"});
    EXPECT_EQ(read_text(outside / "victim"), "untouched\n");
    // The link count catches a hard link made to victim even when its content was never rewritten.
    EXPECT_EQ(fs::hard_link_count(outside / "victim"), 1u);
  }
}

// A symlink whose target lies outside the bundle is installed as a link, provided no later entry
// is written through it.
TEST_F(InstallTest, SymlinksPointingOutAreKeptButNeverWrittenThrough) {
  auto installed = update::install_update(
      make_tar_gz({{Entry::directory, "app/", "", 0755},
                   {Entry::symlink, "app/system-lib", "/usr/lib"},
                   {Entry::file, "app/VERSION", "linked\n"}}),
      "", install);
  ASSERT_TRUE(installed) << installed.error().message;
  // read_symlink compares the stored target text without following it.
  EXPECT_EQ(fs::read_symlink(install / "system-lib"), fs::path("/usr/lib"));
}

// The cases show the mapping. The first component is dropped, and "." counts as such a component.
// Empty and "." components collapse. An entry naming only the top directory maps to the empty
// path. Any ".." or absolute path is refused, even "a/b/..", which would resolve back inside.
TEST_F(InstallTest, EntryPathsLoseTheirFirstComponent) {
  struct Case {
    const char* path;
    const char* inside;  // nullptr: refused
  } cases[] = {
      {"QORVAL/bin/qorval", "bin/qorval"}, {"./bin/qorval", "bin/qorval"},  {"QORVAL/", ""},
      {"QORVAL", ""},                      {"a//b/./c", "b/c"},             {"a/b/..", nullptr},
      {"/etc/passwd", nullptr},            {"a/../b", nullptr},
  };
  for (const auto& c : cases) {
    auto inside = update::path_inside_package(c.path);
    if (c.inside == nullptr) {
      EXPECT_FALSE(inside) << c.path;
    } else {
      ASSERT_TRUE(inside) << c.path;
      EXPECT_EQ(*inside, c.inside) << c.path;
    }
  }
}

TEST_F(InstallTest, PackagesThatAreNotGzipTarChangeNothing) {
  // All three malformed fixtures must fail with some message, but only package.tar has a fixed
  // one, because a plain tar fails at the gzip header.
  for (const char* name : {"not-gzip.bin", "not-tar.gz", "package.tar"}) {
    auto installed = update::install_update(read_bytes(fixture(name)), "", install);
    ASSERT_FALSE(installed) << name;
    EXPECT_FALSE(installed.error().message.empty());
    if (std::string_view(name) == "package.tar") {
      EXPECT_EQ(installed.error().message, "invalid gzip header");
    }
    EXPECT_EQ(bundle_state(install), "old") << name;
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"}) << name;
  }
  // A location that does not exist fails with the OS error text, and nothing is created in apps.
  auto missing = update::install_update(package, "", apps / "not-installed");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
}

TEST_F(InstallTest, APackageMayNotUnpackToMoreThanItsBound) {
  // Worked bounds: 1000 bytes allows 8000, but 1 GiB allows only 4 GiB, so the multiplier shrinks
  // for large packages.
  EXPECT_EQ(update::unpacked_size_limit(1000), 8000u);
  EXPECT_EQ(update::unpacked_size_limit(std::uint64_t{1} << 30), std::uint64_t{4} << 30);
  // 8 MiB of zeros compress to a few kilobytes.
  const auto bomb = make_tar_gz({{Entry::directory, "app/", "", 0755}, {Entry::file, "app/zeros", std::string(8 << 20, '\0')}});
  // 8 << 17 is 1 MiB, so eight times the package size stays below the 8 MiB of zeros, and the
  // limit must trip.
  ASSERT_LT(bomb.size(), 8u << 17);
  auto installed = update::install_update(bomb, "", install);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message,
            "the update package unpacks to more than " + std::to_string(bomb.size() * 8) + " bytes");
  EXPECT_EQ(bundle_state(install), "old");
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
}

TEST_F(InstallTest, ThePreviousBundleComesBackWhenTheNewOneCannotBeMovedIn) {
  update::InstallHooks hooks;
  hooks.allow_exchange = false;
  // With two renames, the old bundle has already been moved away at current_moved_away. Deleting
  // the staged directory then makes the move-in fail, so the install must move the backup back and
  // report the ENOENT text.
  hooks.at_step = [&](update::InstallStep step) {
    if (step != update::InstallStep::current_moved_away) return;
    for (const auto& name : names_in(apps)) {  // the staged bundle disappears
      if (name.starts_with("canopy_updated_app")) fs::remove_all(apps / name);
    }
  };
  auto installed = update::install_update(package, "", install, hooks);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(bundle_state(install), "old");
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
}

TEST_F(InstallTest, SharedDirectoriesAreNeverReplaced) {
  // Cases: the root, system bin directories, /opt, the home directory itself and its .local/bin
  // are all shared. Application-specific directories below them are not.
  for (const char* directory : {"/", "/usr/bin", "/usr/bin/", "/usr/local/bin", "/opt", "/home/u", "/home/u/.local/bin"}) {
    EXPECT_TRUE(update::is_shared_directory(directory, "/home/u")) << directory;
  }
  for (const char* directory : {"/opt/qorval", "/home/u/Apps/QORVAL", "/usr/lib/qorval"}) {
    EXPECT_FALSE(update::is_shared_directory(directory, "/home/u")) << directory;
  }
  const char* saved = std::getenv("HOME");
  const std::string saved_home = saved ? saved : "";
  ::setenv("HOME", install.c_str(), 1);
  // HOME points at the bundle itself, and the trailing slash checks that the comparison with HOME
  // ignores it.
  auto refused = update::install_update(package, "", install.string() + "/");
  // HOME is restored before any assertion, so a failing ASSERT cannot leave the variable changed
  // for later tests.
  if (saved) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("Refusing to replace")) << refused.error().message;
  EXPECT_EQ(bundle_state(install), "old");
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
}

// Runs `body` in a child process and returns its exit status.
int in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // The child leaves through _exit with body's result, so neither gtest teardown nor atexit
  // handlers run twice.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  // A death by signal maps to 128 plus the signal number, so it never collides with body's own
  // exit codes in the 0 to 127 range.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each case ends the child with _exit(42) at the given occurrence of a step, checks what the
// location holds at that moment, and then requires recover_interrupted_install to leave exactly
// one complete bundle. That bundle is new only if the swap had finished, and old otherwise.
TEST_F(InstallTest, AKilledInstallationLeavesACompleteBundle) {
  struct Case {
    update::InstallStep step;
    int occurrence;
    bool exchange;
    const char* at_location;  // what the install location holds right after the kill
  } cases[] = {
      {update::InstallStep::directories_created, 1, true, "old"},
      {update::InstallStep::entry_unpacked, 3, true, "old"},
      {update::InstallStep::staged, 1, true, "old"},
      {update::InstallStep::swapped, 1, true, "new"},
      {update::InstallStep::current_moved_away, 1, false, "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    // Clearing all of apps also removes backups and staging directories left by the previous case.
    fs::remove_all(apps);
    make_old_bundle(install);
    const int status = in_child([&] {
      update::InstallHooks hooks;
      hooks.allow_exchange = c.exchange;
      int seen = 0;
      hooks.at_step = [&](update::InstallStep step) {
        // _exit skips every destructor and cleanup path, so the install is cut off as abruptly as
        // if it were killed.
        if (step == c.step && ++seen == c.occurrence) ::_exit(42);
      };
      (void)update::install_update(package, "", install, hooks);
      return 0;
    });
    // Status 42 proves the step was reached; a 0 would mean the install finished without hitting
    // it.
    ASSERT_EQ(status, 42);
    EXPECT_EQ(bundle_state(install), c.at_location);
    if (std::string(c.at_location) == "missing") {
      // Only the two-rename path has this window: the previous bundle waits in the backup.
      bool found = false;
      for (const auto& name : names_in(apps)) {
        // The backup is a canopy_current_app* directory holding the old bundle under current_app.
        if (name.starts_with("canopy_current_app")) found = bundle_state(apps / name / "current_app") == "old";
      }
      EXPECT_TRUE(found);
    }
    update::recover_interrupted_install(install);
    EXPECT_EQ(bundle_state(install), std::string(c.at_location) == "new" ? "new" : "old");
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
  }
}

// Every file of the installed bundle belongs to root and carries no set-ID bit.
void expect_root_owned_without_set_id(const fs::path& location) {
  // lstat checks each symlink itself rather than its target, and the 07000 mask covers the
  // set-user-ID, set-group-ID and sticky bits.
  for (const auto& entry : fs::recursive_directory_iterator(location)) {
    struct stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << entry.path();
    EXPECT_EQ(info.st_mode & 07000, 0u) << entry.path();
  }
}

// The install mode as root, called directly: it trusts nothing but the package's signature.
TEST(PrivilegedInstall, TheInstallModeVerifiesThePackageFileItself) {
  // run_privileged_install is called in-process here, so no launcher is involved.
  if (::getuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir scratch;
  const fs::path apps = scratch.path / "apps";
  const fs::path install = apps / "QORVAL";
  make_old_bundle(install);
  const std::string signature = package_signature();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  } refused[] = {
      {"tampered package", {fixture("tampered.tar.gz").string(), signature}, 1},
      {"another key's signature", {fixture("package.tar.gz").string(), base64_of_file(fixture("package.tar.gz.other.sig"))}, 1},
      {"not a file", {scratch.path.string(), signature}, 1},
      {"missing file", {(scratch.path / "absent").string(), signature}, 1},
      {"missing signature", {fixture("package.tar.gz").string()}, 2},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Stderr is captured only to keep the refusal messages out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(update::run_privileged_install(c.arguments, test_pubkey(), install), c.status);
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(bundle_state(install), "old");
    EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
  }

  // The valid package with its matching signature installs, and every installed file must end up
  // root-owned with no set-ID bit.
  EXPECT_EQ(update::run_privileged_install({fixture("package.tar.gz").string(), signature}, test_pubkey(), install), 0);
  EXPECT_EQ(bundle_state(install), "new");
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
  expect_root_owned_without_set_id(install);
}

// The installing process may not write next to the bundle (effective user "nobody", bundle
// owned by root), so the installed program is run through the privileged launcher in its install
// mode. Whatever the user side can change meanwhile (its unpacked copy, the package file it hands
// over) cannot change what gets installed.
TEST(PrivilegedInstall, InstallFallsBackToTheInstalledProgramWhenPermissionIsDenied) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to drop and regain privileges";
  ScratchDir scratch;
  // The scratch root is opened to everyone so the unprivileged child can reach the directories
  // below it.
  fs::permissions(scratch.path, fs::perms::all, fs::perm_options::replace);
  const fs::path apps = scratch.path / "system apps";
  const fs::path install = apps / "QORVAL";
  const fs::path temp = scratch.path / "tmp";
  const fs::path helper = install / "qorval-install";
  const fs::path tamper = scratch.path / "tamper-then-elevate";
  auto reset = [&] {
    fs::remove_all(install);
    make_old_bundle(install);
    fs::copy_file(UPDATE_INSTALL_MODE_PROGRAM, helper);
  };
  reset();
  fs::create_directories(temp);
  // At 0755 and owned by root, apps cannot be written by user 65534, which forces install_update
  // onto the privileged launcher.
  fs::permissions(apps, static_cast<fs::perms>(0755), fs::perm_options::replace);
  // temp is world-writable so the unprivileged side can stage its unpacked copy there.
  fs::permissions(temp, fs::perms::all, fs::perm_options::replace);
  // A launcher that changes the package file it is handed ($3) before the helper reads it.
  write_text(tamper, "#!/bin/sh\nprintf 'XXXXXXXX' | dd of=\"$3\" bs=1 seek=4000 conv=notrunc status=none\nexec " +
                         std::string(UPDATE_ELEVATE_HELPER) + " \"$@\"\n");
  fs::permissions(tamper, static_cast<fs::perms>(0755), fs::perm_options::replace);
  const auto package = read_bytes(fixture("package.tar.gz"));

  auto install_as_nobody = [&](std::vector<std::string> launcher, std::string expected_error) {
    return in_child([&] {
      // Only the effective IDs are dropped, group first while still root. The real user ID stays
      // 0, which lets the elevate helper regain root with setuid(0).
      if (::setegid(65534) != 0 || ::seteuid(65534) != 0) return 3;
      update::InstallHooks hooks;
      hooks.privileged_launcher = std::move(launcher);
      hooks.privileged_helper = helper;
      hooks.temp_directory = temp;
      // Anything unpacked on the user's side is tampered with before the privileged step.
      hooks.at_step = [&](update::InstallStep step) {
        if (step != update::InstallStep::staged) return;
        for (const auto& folder : {temp, apps}) {
          for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.path().filename().string().starts_with("canopy_updated_app")) continue;
            write_text(entry.path() / "VERSION", "tampered\n");
            write_text(entry.path() / "bin/qorval", "#!/bin/sh\necho tampered\n");
            fs::permissions(entry.path() / "bin/qorval", static_cast<fs::perms>(04755), fs::perm_options::replace);
          }
        }
      };
      auto installed = update::install_update(package, package_signature(), install, hooks);
      const std::string error = installed ? "" : installed.error().message;
      // gtest assertions made in the forked child would not reach the parent, so a mismatch is
      // reported through stderr and exit status 1.
      if (error != expected_error) {
        std::fprintf(stderr, "unexpected outcome: %s\n", error.c_str());
        return 1;
      }
      return 0;
    });
  };

  // A cancelled or refused prompt.
  EXPECT_EQ(install_as_nobody({"/bin/false"}, "Failed to move the new app into place"), 0);
  EXPECT_EQ(bundle_state(install), "old");
  EXPECT_TRUE(names_in(temp).empty());
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});

  // The package file changed on its way to the privileged side.
  testing::internal::CaptureStderr();
  // The privileged side verifies the package file it reads, so the bytes changed at offset 4000
  // must make it refuse.
  EXPECT_EQ(install_as_nobody({tamper.string()}, "Failed to move the new app into place"), 0);
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(bundle_state(install), "old");
  EXPECT_TRUE(names_in(temp).empty());
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});

  reset();
  // With the real elevate helper, the signed package installs despite the tampered staging.
  EXPECT_EQ(install_as_nobody({UPDATE_ELEVATE_HELPER}, ""), 0);
  EXPECT_EQ(bundle_state(install), "new");
  EXPECT_TRUE(names_in(temp).empty());
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"QORVAL"});
  expect_root_owned_without_set_id(install);
  struct stat info {};
  ASSERT_EQ(::stat((install / "bin/qorval").c_str(), &info), 0);
  // The mode is exactly 0755, without the 04755 set by the tamper hook, which proves the user-side
  // copy was not used.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

}  // namespace
