/*
 * Answers the page's updater commands. Each handler reads its arguments synchronously and answers
 * an argument error at once; otherwise it moves the response callback into a task on shell::spawn,
 * which does the network or install work and answers later. Offers found by a check, and
 * downloaded package bytes, are stored in the calling webview's resource table, and later commands
 * refer to them by resource id. A download reports on the page's channel one Started event, a
 * Progress event per body chunk and a Finished event.
 */
#include "update/page/page_commands.h"

#include <algorithm>
#include <cctype>

#include "base/rfc3339.h"
#include "bridge/args.h"
#include "bridge/bridge_state.h"
#include "bridge/channel.h"
#include "shell/runtime.h"
#include "update/download.h"
#include "update/install.h"

namespace update {
namespace {

using Respond = std::function<void(shell::CallAnswer)>;

// Compares header names byte by byte after lower-casing, so names of different lengths never
// match. The cast to unsigned char keeps std::tolower defined for bytes above 127.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

void answer_failure(const Respond& respond, const base::Error& error) { respond(shell::answer_error(error.message)); }

std::shared_ptr<bridge::ResourceTable> table_of(shell::App& app, const shell::Invocation& call) {
  return bridge::bridge_state(app).resources.webview(call.webview_label);
}

// Download options shared by "download" and "download_and_install".
struct DownloadRequest {
  std::shared_ptr<AvailableUpdate> offer;
  bridge::Channel channel;
  std::optional<HeaderList> headers;
  std::optional<std::uint64_t> timeout;
};

// Arguments are read in the order rid, onEvent, headers, timeout, and the first failure is
// returned. The rid is looked up only after every argument has been read, so a malformed argument
// is reported ahead of an unknown id.
base::Result<DownloadRequest> read_download_request(shell::App& app, const shell::Invocation& call) {
  bridge::Args args(call);
  auto rid = args.required<std::uint32_t>("rid");
  if (!rid) return std::unexpected(rid.error());
  auto channel = args.required_with<bridge::Channel>(
      "onEvent", [&](const shell::Json& value) { return bridge::read_channel(app, call, value); });
  if (!channel) return std::unexpected(channel.error());
  auto headers = args.optional_with<HeaderList>("headers", read_header_pairs);
  if (!headers) return std::unexpected(headers.error());
  auto timeout = args.optional<std::uint64_t>("timeout");
  if (!timeout) return std::unexpected(timeout.error());
  auto offer = table_of(app, call)->get<AvailableUpdate>(*rid);
  if (!offer) return base::fail(bridge::invalid_resource_text(*rid));
  return DownloadRequest{std::move(offer), std::move(*channel), std::move(*headers), *timeout};
}

// Downloads and verifies, reporting the body's progress on the page's channel.
base::Result<std::vector<std::uint8_t>> download_for_page(const DownloadRequest& request) {
  AvailableUpdate offer = *request.offer;  // the stored offer stays as it is
  // Headers given for the download replace the offer's headers as a whole rather than being
  // merged. Every pair is validated first, so one bad pair fails the download before any request
  // is made.
  if (request.headers) {
    for (const auto& [name, value] : *request.headers) {
      if (auto valid = validate_header(name, value); !valid) return std::unexpected(valid.error());
    }
    offer.headers = *request.headers;
  }
  if (request.timeout) offer.timeout = std::chrono::milliseconds(*request.timeout);

  const bridge::Channel& channel = request.channel;
  // Started is sent once, just before the first Progress. If the body callback never runs, the
  // page sees no Started event at all.
  bool started = false;
  return download_and_verify(
      offer,
      [&](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
        if (!started) {
          started = true;
          channel.send(started_event(content_length));
        }
        channel.send(progress_event(chunk_length));
      },
      [&] { channel.send(finished_event()); });
}

// Every argument is read before any is checked. The first failure, in the order headers, timeout,
// proxy, target, allowDowngrades, is the one answered.
void check(shell::App& app, std::shared_ptr<const UpdaterContext> context, shell::Invocation& call) {
  bridge::Args args(call);
  CheckOptions options;
  auto headers = args.optional_with<HeaderList>("headers", read_header_pairs);
  auto timeout = args.optional<std::uint64_t>("timeout");
  auto proxy = args.optional<std::string>("proxy");
  auto target = args.optional<std::string>("target");
  auto allow_downgrades = args.optional<bool>("allowDowngrades");
  for (const base::Error* error : {headers ? nullptr : &headers.error(), timeout ? nullptr : &timeout.error(),
                                   proxy ? nullptr : &proxy.error(), target ? nullptr : &target.error(),
                                   allow_downgrades ? nullptr : &allow_downgrades.error()}) {
    if (error) return answer_failure(call.respond, *error);
  }
  // Check headers are merged, so a repeated name keeps only its last value. Timeouts are taken as
  // milliseconds.
  if (*headers) options.headers = merge_headers(**headers);
  if (*timeout) options.timeout = std::chrono::milliseconds(**timeout);
  options.proxy = *proxy;
  options.target = *target;
  // Only an explicit true changes the version rule. An absent or false value keeps the options'
  // default rule.
  if (allow_downgrades->value_or(false)) options.version_rule = VersionRule::any_different;

  shell::spawn([context = std::move(context), options = std::move(options), table = table_of(app, call),
                respond = std::move(call.respond)]() mutable {
    // The checker is built inside the task. A missing endpoint, unknown platform or unknown
    // executable is therefore answered as an error of this call.
    auto checker = make_checker(*context, std::move(options));
    if (!checker) return answer_failure(respond, checker.error());
    auto found = check_for_update(*checker);
    if (!found) return answer_failure(respond, found.error());
    if (!*found) return respond(shell::answer_ok());
    auto offer = std::make_shared<AvailableUpdate>(std::move(**found));
    // The description is first built with rid 0 only to confirm that the date formats. The offer
    // is stored only after that succeeds, so a failing description leaves no stored resource. The
    // second call, with the real id, formats the same date and is dereferenced directly.
    if (auto described = update_description(*offer, 0); !described) return answer_failure(respond, described.error());
    const bridge::ResourceId rid = table->add(offer);
    respond(shell::answer_ok(*update_description(*offer, rid)));
  });
}

// When then_install is false, the verified bytes are kept as a PackageBytes resource and its id is
// answered for a later install. When true, the package installs straight from memory with the
// offer's signature and location, and nothing is stored.
void download(shell::App& app, shell::Invocation& call, bool then_install) {
  auto request = read_download_request(app, call);
  if (!request) return answer_failure(call.respond, request.error());
  shell::spawn([request = std::move(*request), table = table_of(app, call), respond = std::move(call.respond),
                then_install]() mutable {
    auto package = download_for_page(request);
    if (!package) return answer_failure(respond, package.error());
    if (!then_install) {
      const bridge::ResourceId rid = table->add(std::make_shared<PackageBytes>(PackageBytes{std::move(*package)}));
      return respond(shell::answer_ok(rid));
    }
    if (auto installed = install_update(*package, request.offer->signature, request.offer->install_location); !installed) {
      return answer_failure(respond, installed.error());
    }
    respond(shell::answer_ok());
  });
}

// Both ids are read before either is looked up. The task holds shared references to the offer and
// the bytes, so closing their ids meanwhile does not free them.
void install(shell::App& app, shell::Invocation& call) {
  bridge::Args args(call);
  auto update_rid = args.required<std::uint32_t>("updateRid");
  if (!update_rid) return answer_failure(call.respond, update_rid.error());
  auto bytes_rid = args.required<std::uint32_t>("bytesRid");
  if (!bytes_rid) return answer_failure(call.respond, bytes_rid.error());
  auto table = table_of(app, call);
  auto offer = table->get<AvailableUpdate>(*update_rid);
  if (!offer) return call.respond(shell::answer_error(bridge::invalid_resource_text(*update_rid)));
  auto package = table->get<PackageBytes>(*bytes_rid);
  if (!package) return call.respond(shell::answer_error(bridge::invalid_resource_text(*bytes_rid)));
  shell::spawn([offer = std::move(offer), package = std::move(package), table = std::move(table),
                bytes_rid = *bytes_rid, respond = std::move(call.respond)] {
    // Verified when downloaded; not verified again.
    if (auto installed = install_update(package->bytes, offer->signature, offer->install_location); !installed) {
      return answer_failure(respond, installed.error());
    }
    // The bytes resource is closed only after a successful install. On failure it stays in the
    // table and its id can be used again.
    table->close(bytes_rid);
    respond(shell::answer_ok());
  });
}

}  // namespace

// True means the command was taken. Its answer may come later from a spawned task, while argument
// errors are answered before returning.
bool handle_updater_command(shell::App& app, std::shared_ptr<const UpdaterContext> context, shell::Invocation& call) {
  if (call.command == "check") {
    check(app, std::move(context), call);
  } else if (call.command == "download") {
    download(app, call, false);
  } else if (call.command == "download_and_install") {
    download(app, call, true);
  } else if (call.command == "install") {
    install(app, call);
  } else {
    return false;
  }
  return true;
}

// A missing date or missing notes becomes JSON null. The rid is whatever the caller passes, which
// is why the check can use 0 before the offer has an id.
base::Result<shell::Json> update_description(const AvailableUpdate& offer, bridge::ResourceId rid) {
  shell::Json date = nullptr;
  if (offer.date) {
    auto text = base::format_rfc3339(*offer.date);
    if (!text) return base::fail("Failed to format date");
    date = *text;
  }
  return shell::Json{
      {"rid", rid},
      {"currentVersion", offer.current_version},
      {"version", offer.version},
      {"date", date},
      {"body", offer.notes ? shell::Json(*offer.notes) : shell::Json(nullptr)},
      {"rawJson", offer.raw_manifest},
  };
}

// An unknown total length is sent as contentLength null.
shell::Json started_event(std::optional<std::uint64_t> content_length) {
  return {{"event", "Started"},
          {"data", {{"contentLength", content_length ? shell::Json(*content_length) : shell::Json(nullptr)}}}};
}

shell::Json progress_event(std::size_t chunk_length) {
  return {{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}};
}

shell::Json finished_event() { return {{"event", "Finished"}}; }

// Example: [["Accept","x"],["X-Id","7"]] gives two pairs in that order. An empty array gives an
// empty list, and an element that is not text fails with read_value's error.
base::Result<HeaderList> read_header_pairs(const shell::Json& value) {
  if (!value.is_array()) return base::fail("invalid type: " + base::describe_json_value(value) + ", expected a sequence");
  HeaderList pairs;
  for (const auto& pair : value) {
    if (!pair.is_array() || pair.size() != 2) {
      return base::fail("invalid type: " + base::describe_json_value(pair) + ", expected a tuple of size 2");
    }
    auto name = base::read_value<std::string>(pair[0]);
    if (!name) return std::unexpected(name.error());
    auto text = base::read_value<std::string>(pair[1]);
    if (!text) return std::unexpected(text.error());
    pairs.emplace_back(std::move(*name), std::move(*text));
  }
  return pairs;
}

// Keeps the first spelling and position of each name with its last value. Example:
// [(Accept,a),(X,1),(accept,b)] becomes [(Accept,b),(X,1)]. Each pair scans the list built so far.
HeaderList merge_headers(const HeaderList& pairs) {
  HeaderList merged;
  for (const auto& [name, value] : pairs) {
    auto same = std::ranges::find_if(merged, [&](const auto& entry) { return same_name(entry.first, name); });
    if (same != merged.end()) {
      same->second = value;
    } else {
      merged.emplace_back(name, value);
    }
  }
  return merged;
}

}  // namespace update
