/*
 * Runs the privileged step of an installation as a command-line entry. It reads the package file
 * named by the first argument and checks it against the signature in the second with the given
 * public key. It then installs the package into the given location. Exit status 2 means wrong
 * usage, 1 a failure reported on standard error, and 0 success.
 */
#include "update/privileged_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "base/error.h"
#include "update/install.h"
#include "update/signature.h"

namespace update {
namespace {

// No package is larger; the file is not trusted to say how big it is.
constexpr std::uint64_t max_package_file_bytes = std::uint64_t{4} << 30;

std::string os_error(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

// The whole file, read once: a regular file, at most max_package_file_bytes.
base::Result<std::vector<std::uint8_t>> read_package_file(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which fstat then rejects as not regular.
  // O_NOCTTY stops a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return base::fail(os_error(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return base::fail("the update package is not a regular file");
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  // Reads until end of file instead of trusting st_size, and retries an interrupted read. The size
  // limit is checked before each chunk is appended, so the buffer never grows past it.
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return base::fail(os_error(code));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > max_package_file_bytes) {
      ::close(fd);
      return base::fail("the update package is larger than " + std::to_string(max_package_file_bytes) + " bytes");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

int fail_with(const std::string& message) {
  std::fprintf(stderr, "update: %s\n", message.c_str());
  return 1;
}

}  // namespace

// The same in-memory bytes are both verified and installed, so a file changed after reading does
// not affect what is installed.
int run_privileged_install(const std::vector<std::string>& arguments, std::string_view pubkey,
                           const std::filesystem::path& install_location) {
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: %s PACKAGE-FILE SIGNATURE\n", std::string(install_mode_argument).c_str());
    return 2;
  }
  auto package = read_package_file(arguments[0]);
  if (!package) return fail_with(package.error().message);
  if (auto verified = verify_signature(*package, arguments[1], pubkey); !verified) {
    return fail_with(verified.error().message);
  }
  InstallHooks hooks;
  hooks.privileged_launcher.clear();
  if (auto installed = install_update(*package, arguments[1], install_location, hooks); !installed) {
    return fail_with(installed.error().message);
  }
  return 0;
}

}  // namespace update
