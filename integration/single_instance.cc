/*
 * Makes launches of one user meet over a Unix stream socket. hand_off is the client side: it
 * connects, checks with SO_PEERCRED that the listener runs as the same effective user, writes the
 * whole message and sorts failures into take_over or standalone. Listener is the server side. bind
 * creates the socket file and records its device and inode so remove_file deletes only that file.
 * serve accepts one connection at a time and reads until the peer closes, within a size and time
 * bound, then parses the message and calls back. stop, from another thread, sets a flag and shuts
 * the socket down to wake accept.
 */
#include "integration/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace integration {
namespace {

void diagnose(const std::string& text) {
  std::fprintf(stderr, "single instance: %s\n", text.c_str());
  std::fflush(stderr);
}

std::string system_error(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Closes the descriptor on destruction unless release() handed it on, so every early return still
// closes the socket.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

base::Result<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // sun_path must also hold the terminating NUL, so a path exactly as long as the buffer is
  // rejected.
  if (text.size() >= sizeof address.sun_path) return base::fail("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::optional<uid_t> peer_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // nullopt when the credentials cannot be read. Both callers treat that like a peer of another
  // user.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return credentials.uid;
}

// Splits milliseconds into a timeval: 3000 gives 3 s and 0 µs, and 1500 gives 1 s and 500000 µs. A
// setsockopt failure is ignored.
void set_send_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

}  // namespace

std::string socket_file_name(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name) {
    if (c == '.' || c == '-') c = '_';
  }
  return name + "_si.sock";
}

std::filesystem::path socket_directory(const char* runtime_directory, uid_t user) {
  // Accepts only an absolute path to a directory owned by the user with mode exactly 0700. A mode
  // of 0750 or one with extra mode bits falls back to /tmp.
  if (runtime_directory && *runtime_directory == '/') {
    struct stat info{};
    if (::stat(runtime_directory, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user &&
        (info.st_mode & 07777) == 0700) {
      return runtime_directory;
    }
  }
  return "/tmp";
}

std::filesystem::path socket_path(std::string_view identifier) {
  return socket_directory(std::getenv("XDG_RUNTIME_DIR"), geteuid()) / socket_file_name(identifier);
}

Probe hand_off(const std::filesystem::path& path, std::string_view message) {
  auto address = address_of(path);
  if (!address) return {Probe::Outcome::standalone, address.error().message};
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return {Probe::Outcome::standalone, system_error("socket", errno)};
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    const int error = errno;
    // ENOENT means there is no socket file, and ECONNREFUSED means a file with no listener behind
    // it. Either way this process may become the listener. Other errors, such as EACCES, mean run
    // standalone.
    if (error == ENOENT || error == ECONNREFUSED) return {Probe::Outcome::take_over, system_error("connect", error)};
    return {Probe::Outcome::standalone, system_error("connect", error)};
  }
  // Our arguments go to no one but an instance of this same user.
  const auto listener = peer_user(fd.get());
  if (!listener || *listener != geteuid()) {
    return {Probe::Outcome::standalone, "the socket " + path.native() + " is served by another user"};
  }
  // A stalled listener makes send fail after the timeout instead of blocking the launch, which
  // then runs standalone.
  set_send_timeout(fd.get(), hand_off_read_time);
  while (!message.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. The loop resends
    // whatever a partial write left.
    const ssize_t written = ::send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      return {Probe::Outcome::standalone, system_error("write", errno)};
    }
    message.remove_prefix(static_cast<std::size_t>(written));
  }
  // The descriptor closes on return, and read_message takes that close as the end of the message.
  return {Probe::Outcome::handed_off, {}};
}

base::Result<std::shared_ptr<Listener>> Listener::bind(const std::filesystem::path& path) {
  auto address = address_of(path);
  if (!address) return std::unexpected(address.error());
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return base::fail(system_error("socket", errno));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return base::fail(system_error("bind", errno));
  }
  ::chmod(path.c_str(), 0600);
  struct stat info{};
  // Records the device and inode of the file just bound, which remove_file compares later.
  if (::stat(path.c_str(), &info) != 0) return base::fail(system_error("stat", errno));
  if (::listen(fd.get(), 16) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return base::fail(system_error("listen", error));
  }
  // release() moves ownership of the descriptor to the Listener, whose destructor closes it.
  return std::shared_ptr<Listener>(new Listener(fd.release(), path, info.st_dev, info.st_ino));
}

Listener::~Listener() { ::close(fd_); }

void Listener::stop() {
  // exchange makes stop idempotent; only the first call shuts the socket down.
  if (stopped_.exchange(true)) return;
  ::shutdown(fd_, SHUT_RDWR);  // wakes a blocked accept
}

void Listener::remove_file() const {
  struct stat info{};
  // lstat does not follow links. If the path now names a different file, its device or inode
  // differs and that file is left alone.
  if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) ::unlink(path_.c_str());
}

base::Result<std::string> Listener::read_message(int connection) const {
  // One deadline covers the whole message, not each read. A peer trickling one byte per second
  // still fails after 3 s in total.
  const auto deadline = std::chrono::steady_clock::now() + hand_off_read_time;
  std::string message;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return base::fail("the message did not end in time");
    pollfd ready{connection, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0) {
      if (errno == EINTR) continue;
      return base::fail(system_error("poll", errno));
    }
    if (polled == 0) return base::fail("the message did not end in time");
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::fail(system_error("read", errno));
    }
    if (got == 0) return message;
    // The limit is checked before appending: a total of exactly 1 MiB is accepted, and one byte
    // more is rejected.
    if (message.size() + static_cast<std::size_t>(got) > max_hand_off_bytes) {
      return base::fail("the message is larger than " + std::to_string(max_hand_off_bytes) + " bytes");
    }
    message.append(buffer, static_cast<std::size_t>(got));
  }
}

void Listener::serve(const std::function<void(HandOff)>& on_hand_off) {
  while (!stopped_.load()) {
    FileDescriptor connection(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    // After stop(), the shutdown makes accept return. The flag separates that case from a real
    // accept error.
    if (stopped_.load()) return;
    if (connection.get() < 0) {
      if (errno == EINTR) continue;
      diagnose("the instance failed to be notified: " + system_error("accept", errno));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // no busy loop while out of descriptors
      continue;
    }
    const auto peer = peer_user(connection.get());
    // Connections are handled one at a time, so a slow sender delays the next connection by up to
    // hand_off_read_time.
    if (!peer || *peer != geteuid()) {
      diagnose("dropped a connection of another user");
      continue;
    }
    auto message = read_message(connection.get());
    if (!message) {
      diagnose("the instance failed to be notified: " + message.error().message);
      continue;
    }
    auto parsed = parse_hand_off(*message);
    if (!parsed) {
      diagnose("the instance failed to be notified: the message is not valid UTF-8");
      continue;
    }
    // The callback runs on the serving thread before the next connection is accepted.
    on_hand_off(std::move(*parsed));
  }
}

}  // namespace integration
