#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "bridge/resources.h"
#include "shell/app.h"
#include "shell/call.h"
#include "update/checker.h"
#include "update/page/updater_context.h"

namespace update {

// Verified package bytes handed to a page.
struct PackageBytes {
  std::vector<std::uint8_t> bytes;
};

// Answers a command of the "updater" group ("check", "download", "install",
// "download_and_install") on the async run time; false for any other command.
bool handle_updater_command(shell::App& app, std::shared_ptr<const UpdaterContext> context, shell::Invocation& call);

// What a page learns of an offer stored under `rid`; fails when its date cannot be written.
[[nodiscard]] base::Result<shell::Json> update_description(const AvailableUpdate& offer, bridge::ResourceId rid);

// The messages of a download's channel.
[[nodiscard]] shell::Json started_event(std::optional<std::uint64_t> content_length);
[[nodiscard]] shell::Json progress_event(std::size_t chunk_length);
[[nodiscard]] shell::Json finished_event();

// "headers" as the page sends it: a list of [name, value] pairs of text.
[[nodiscard]] base::Result<HeaderList> read_header_pairs(const shell::Json& value);
// For a check: a later pair replaces an earlier one of the same name (names compared without case).
[[nodiscard]] HeaderList merge_headers(const HeaderList& pairs);

}  // namespace update
