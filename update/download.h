#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/error.h"
#include "update/checker.h"

namespace update {

// Called for every data frame of the body, in order, with the announced length (when valid).
using DownloadProgress =
    std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;

// Downloads the offer's package into memory. The offer's headers are sent (Accept
// "application/octet-stream" added unless one is given). `on_finished` runs once the body has
// ended. The bytes are not verified here: call verify_signature before anything else.
[[nodiscard]] base::Result<std::vector<std::uint8_t>> download_update(
    const AvailableUpdate& update, const DownloadProgress& on_progress = {},
    const std::function<void()>& on_finished = {});

// Download, then verify against the offer's signature and the configured key.
[[nodiscard]] base::Result<std::vector<std::uint8_t>> download_and_verify(
    const AvailableUpdate& update, const DownloadProgress& on_progress = {},
    const std::function<void()>& on_finished = {});

}  // namespace update
