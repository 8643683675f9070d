/*
 * Asks configured endpoints for a release manifest and turns the first usable one into an update
 * offer. make_update_checker validates endpoints, install location, headers and proxy before any
 * network use. check_for_update encodes the running version, fills the template variables of each
 * endpoint in order, and reads the body through http_get with a 1 MiB cap. It then parses strictly
 * and reads the manifest; the first success stops the loop. The platform entry is then selected
 * and the version rule decides whether the release is offered. request_settings is shared with the
 * download path.
 */
#include "update/checker.h"

#include <cstdio>

#include "base/json_reader.h"
#include "update/manifest.h"

namespace update {
namespace {

// Resumes searching after the inserted text, so a replacement that contains `from` is not expanded
// again.
void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A release manifest is small; a body beyond this is not one.
constexpr std::size_t max_manifest_bytes = std::size_t{1} << 20;

// Diagnostic lines go to the logging facade, which has no sink in this program.
void log_line(std::string_view) {}

// any_different offers any version that differs, lower ones too; otherwise the release must
// compare strictly greater, with build metadata counted.
bool offered(const base::Version& release, const base::Version& running, VersionRule rule) {
  if (rule == VersionRule::any_different) return base::differs(release, running);
  return base::compare_with_build(release, running) == std::strong_ordering::greater;
}

}  // namespace

// Copies printable ASCII unchanged and writes every other byte, and "+", as %XX in uppercase hex.
// For example, "1.2.0+build5" becomes "1.2.0%2Bbuild5".
std::string encode_version_for_url(const base::Version& version) {
  std::string encoded;
  for (unsigned char c : version.to_string()) {
    if (c < 0x20 || c == 0x7f || c >= 0x80 || c == '+') {
      // Room for "%", two hex digits and the terminating NUL.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      encoded += escaped;
    } else {
      encoded += static_cast<char>(c);
    }
  }
  return encoded;
}

std::string rewrite_endpoint(std::string url_text, const std::string& version,
                             const std::string& target, const std::string& arch,
                             const std::string& bundle_kind) {
  replace_all(url_text, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(url_text, "%7B%7Btarget%7D%7D", target);
  replace_all(url_text, "%7B%7Barch%7D%7D", arch);
  replace_all(url_text, "%7B%7Bbundle_type%7D%7D", bundle_kind);
  replace_all(url_text, "{{current_version}}", version);
  replace_all(url_text, "{{target}}", target);
  replace_all(url_text, "{{arch}}", arch);
  replace_all(url_text, "{{bundle_type}}", bundle_kind);
  return url_text;
}

// The dangerous_insecure_transport setting maps to allow_insecure_redirects.
RequestSettings request_settings(const UpdaterSettings& settings, HeaderList headers,
                                 std::optional<std::chrono::milliseconds> timeout,
                                 std::optional<std::string> proxy, bool no_proxy) {
  return RequestSettings{
      .headers = std::move(headers),
      .timeout = timeout,
      .proxy = std::move(proxy),
      .no_proxy = no_proxy,
      .accept_invalid_certs = settings.dangerous_accept_invalid_certs,
      .accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames,
      .allow_insecure_redirects = settings.dangerous_insecure_transport,
  };
}

// Header and proxy problems surface here, before any request is sent. The proxy is parsed only to
// validate it; the original string is kept.
base::Result<UpdateChecker> make_update_checker(UpdaterSettings settings,
                                                base::Version current_version,
                                                CheckOptions options, Platform platform,
                                                const std::filesystem::path& executable) {
  if (settings.endpoints.empty()) return base::fail("Updater does not have any endpoints set.");
  auto location = install_location_for(executable);
  if (!location) return std::unexpected(location.error());
  for (const auto& [name, value] : options.headers) {
    if (auto valid = validate_header(name, value); !valid) return std::unexpected(valid.error());
  }
  if (options.proxy) {
    if (auto proxy = base::parse_url(*options.proxy); !proxy) return std::unexpected(proxy.error());
  }
  return UpdateChecker{std::move(settings), std::move(current_version), std::move(options),
                       std::move(platform), std::move(*location)};
}

base::Result<std::optional<AvailableUpdate>> check_for_update(const UpdateChecker& checker) {
  const auto& options = checker.options;
  const std::string version_text = encode_version_for_url(checker.current_version);
  const std::string target = options.target.value_or(checker.platform.target);

  HeaderList headers = options.headers;
  // The check asks for JSON only when the caller sent no Accept header of its own; names compare
  // case-insensitively.
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/json");
  const RequestSettings client = request_settings(checker.settings, std::move(headers),
                                                  options.timeout, options.proxy, options.no_proxy);

  // Holds the latest recorded endpoint failure. An endpoint skipped for its status or size does
  // not clear it, so a network error from endpoint 1 followed by a 500 from endpoint 2 returns the
  // network error.
  std::optional<base::Error> last_error;
  std::optional<std::pair<ReleaseManifest, nlohmann::json>> release;

  for (const auto& endpoint : checker.settings.endpoints) {
    const std::string rewritten = rewrite_endpoint(endpoint.href(), version_text, target,
                                                   checker.platform.arch,
                                                   checker.platform.bundle_kind);
    auto url = base::parse_url(rewritten);
    // An unparsable rewritten address ends the whole check instead of moving to the next endpoint.
    if (!url) return std::unexpected(url.error());

    std::string body;
    bool answer_started = false;
    bool oversized = false;
    // The sink fails once the body would pass 1 MiB, which makes http_get abort the transfer.
    auto head = http_get(
        url->href(), client,
        [&](const ResponseHead&, std::span<const std::uint8_t> frame) -> base::Result<void> {
          if (body.size() + frame.size() > max_manifest_bytes) {
            oversized = true;
            return base::fail("the release manifest is larger than 1 MiB");
          }
          body.append(reinterpret_cast<const char*>(frame.data()), frame.size());
          return {};
        },
        &answer_started);
    // Checked before `head`, whose error would otherwise be the sink's. An oversized body skips
    // the endpoint without recording an error.
    if (oversized) {
      log_line("update endpoint answered with a body too large for a release manifest");
      continue;
    }
    if (!head) {
      // answer_started means a 2xx answer began, so the failure came while reading its body and
      // the remaining endpoints are not tried.
      if (answer_started) return std::unexpected(head.error());  // the body could not be read
      last_error = head.error();
      continue;
    }
    // 204 means no update, and no further endpoints are asked.
    if (head->status == 204) {
      log_line("update endpoint returned 204 No Content");
      return std::nullopt;
    }
    if (head->status < 200 || head->status > 299) {
      log_line("update endpoint did not respond with a successful status code");
      continue;
    }
    // A body that is not JSON at all fails the whole check; the strict parser is used only for its
    // message.
    if (!nlohmann::json::accept(body)) {
      auto syntax = base::parse_json_strict(body);
      return base::fail("error decoding response body: " +
                        (syntax ? std::string("not JSON") : syntax.error().message));
    }
    // JSON the lenient check accepts but the strict parser rejects is recorded, and the next
    // endpoint is tried.
    auto json = base::parse_json_strict(body);
    if (!json) {
      last_error = json.error();
      continue;
    }
    auto manifest = read_release_manifest(*json);
    if (!manifest) {
      last_error = manifest.error();
      continue;
    }
    // A success clears errors from earlier endpoints.
    last_error.reset();
    release.emplace(std::move(*manifest), std::move(*json));
    break;
  }

  if (last_error) return std::unexpected(*last_error);
  if (!release) return base::fail("Could not fetch a valid release JSON from the remote");

  auto& [manifest, raw_manifest] = *release;
  // Runs before the version test, so a manifest without a matching platform entry fails even when
  // no update would be offered.
  auto entry = select_platform_entry(manifest, options.target, checker.platform);
  if (!entry) return std::unexpected(entry.error());
  if (!offered(manifest.version, checker.current_version, options.version_rule)) {
    return std::nullopt;
  }
  // The caller's headers are stored without the Accept added for this check, so the download sets
  // its own.
  return AvailableUpdate{
      .current_version = checker.current_version.to_string(),
      .version = manifest.version.to_string(),
      .notes = manifest.notes,
      .date = manifest.pub_date,
      .target = target,
      .download_url = std::move(entry->url),
      .signature = std::move(entry->signature),
      .raw_manifest = std::move(raw_manifest),
      .timeout = options.timeout,
      .proxy = options.proxy,
      .no_proxy = options.no_proxy,
      .headers = options.headers,
      .settings = checker.settings,
      .install_location = checker.install_location,
  };
}

}  // namespace update
