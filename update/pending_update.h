#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "update/checker.h"

namespace update {

// The update found by the start-up check and not yet taken by the installation. Every critical
// section is a copy, a replace or a take; the lock is never held across input or output.
class PendingUpdate {
 public:
  void put(AvailableUpdate update) {
    std::lock_guard lock(mutex_);
    update_ = std::move(update);
  }
  [[nodiscard]] std::optional<AvailableUpdate> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(update_, std::nullopt);
  }
  [[nodiscard]] std::optional<std::string> version() const {
    std::lock_guard lock(mutex_);
    if (!update_) return std::nullopt;
    return update_->version;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<AvailableUpdate> update_;
};

}  // namespace update
