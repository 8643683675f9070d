/*
 * Downloads an update package into memory through http_get and optionally verifies its signature.
 * The body sink enforces the announced length and a 4 GiB cap, reserving memory once from
 * Content-Length. download_and_verify chains the download with verify_signature.
 */
#include "update/download.h"

#include <new>

#include "update/signature.h"

namespace update {
namespace {

// The largest package accepted; reserving for an announced length up to it avoids growing the
// buffer by copies.
constexpr std::uint64_t max_package_bytes = std::uint64_t{4} << 30;

}  // namespace

base::Result<std::vector<std::uint8_t>> download_update(const AvailableUpdate& update,
                                                        const DownloadProgress& on_progress,
                                                        const std::function<void()>& on_finished) {
  HeaderList headers = update.headers;
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/octet-stream");
  const RequestSettings client = request_settings(update.settings, std::move(headers),
                                                  update.timeout, update.proxy, update.no_proxy);

  std::vector<std::uint8_t> package;
  bool first_frame = true;
  auto head = http_get(
      update.download_url.href(), client,
      [&](const ResponseHead& answer, std::span<const std::uint8_t> frame) -> base::Result<void> {
        const std::uint64_t length = package.size() + frame.size();
        // A body longer than its announced Content-Length fails the transfer; a shorter one is not
        // detected here.
        if (answer.content_length && length > *answer.content_length) {
          return base::fail("the update package is longer than its announced length of " +
                            std::to_string(*answer.content_length) + " bytes");
        }
        if (length > max_package_bytes) {
          return base::fail("the update package is larger than " + std::to_string(max_package_bytes) + " bytes");
        }
        try {
          // Reserves once, on the first frame, so a 20 MB announced body is filled without
          // reallocations.
          if (first_frame && answer.content_length && *answer.content_length <= max_package_bytes) {
            package.reserve(static_cast<std::size_t>(*answer.content_length));
          }
          first_frame = false;
          package.insert(package.end(), frame.begin(), frame.end());
        } catch (const std::bad_alloc&) {
          return base::fail("memory allocation failed while downloading the update package");
        }
        if (on_progress) on_progress(frame.size(), answer.content_length);
        return {};
      });
  if (!head) return std::unexpected(head.error());
  // A non-2xx answer reaches here with an empty package, because http_get stops before feeding its
  // body.
  if (head->status < 200 || head->status > 299) {
    return base::fail("`Download request failed with status: " + status_text(head->status) + "`");
  }
  // Runs only after a complete 2xx body, and before any signature check.
  if (on_finished) on_finished();
  return package;
}

base::Result<std::vector<std::uint8_t>> download_and_verify(const AvailableUpdate& update,
                                                            const DownloadProgress& on_progress,
                                                            const std::function<void()>& on_finished) {
  auto package = download_update(update, on_progress, on_finished);
  if (!package) return std::unexpected(package.error());
  // Verification needs the whole package, so nothing is checked until the download ends.
  if (auto verified = verify_signature(*package, update.signature, update.settings.pubkey); !verified) {
    return std::unexpected(verified.error());
  }
  return package;
}

}  // namespace update
