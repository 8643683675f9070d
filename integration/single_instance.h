#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "integration/handoff_message.h"

namespace integration {

// "com.qorval.app" -> "com_qorval_app_si.sock": "." and "-" become "_".
[[nodiscard]] std::string socket_file_name(std::string_view identifier);

// The runtime directory when it is a directory of this user's own with mode 0700; otherwise
// "/tmp". `runtime_directory` is the value of XDG_RUNTIME_DIR (null when unset).
[[nodiscard]] std::filesystem::path socket_directory(const char* runtime_directory, uid_t user);

// Where this user's instance listens.
[[nodiscard]] std::filesystem::path socket_path(std::string_view identifier);

struct Probe {
  enum class Outcome {
    handed_off,   // a running instance of this user took the message
    take_over,    // nobody listens (no file, or the connection was refused)
    standalone,   // anything else: neither hand off nor listen
  };
  Outcome outcome = Outcome::take_over;
  std::string error;  // why, for take_over and standalone
};

// Connects to the socket and writes the message. Never writes to a listener of another user.
[[nodiscard]] Probe hand_off(const std::filesystem::path& path, std::string_view message);

// Bounds on one incoming hand-off.
inline constexpr std::size_t max_hand_off_bytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds hand_off_read_time{3000};

// A bound listening socket. serve() runs the accept loop on the calling thread until stop().
class Listener {
 public:
  [[nodiscard]] static base::Result<std::shared_ptr<Listener>> bind(const std::filesystem::path& path);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Handles connections one at a time: connections of other users are dropped, and so is a
  // message that is larger than the bound, not complete within the time bound, or not UTF-8.
  // Problems are written to standard error; the loop goes on.
  void serve(const std::function<void(HandOff)>& on_hand_off);
  // Ends serve() (from any thread).
  void stop();
  // Removes the socket file if it is still the one this listener bound.
  void remove_file() const;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  Listener(int fd, std::filesystem::path path, dev_t device, ino_t inode)
      : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}
  [[nodiscard]] base::Result<std::string> read_message(int connection) const;

  int fd_;
  std::filesystem::path path_;
  dev_t device_;
  ino_t inode_;
  std::atomic<bool> stopped_{false};
};

}  // namespace integration
