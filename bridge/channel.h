#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "shell/app.h"
#include "shell/call.h"

namespace bridge {

// A page endpoint that receives a numbered stream of messages from one command. Copies share
// one stream; when the last copy goes, the page receives the end marker. Send from any thread.
class Channel {
 public:
  Channel(shell::App& app, std::string webview_label, std::uint32_t id);

  [[nodiscard]] std::uint32_t id() const;
  void send(const shell::Json& message) const;
  void send_raw(shell::Bytes bytes) const;

 private:
  struct Stream;
  std::shared_ptr<Stream> stream_;
};

// Reads a command's channel argument ("__CHANNEL__:<id>"); fails with "invalid channel string"
// or "invalid channel ID".
[[nodiscard]] base::Result<std::uint32_t> parse_channel_id(std::string_view text);
// A channel argument of the calling web view, read from a JSON value (for Args::required_with).
[[nodiscard]] base::Result<Channel> read_channel(shell::App& app, const shell::Invocation& call,
                                                 const shell::Json& value);

// Messages too large for one script, waiting for the page to fetch them. One per process.
using ChannelData = std::variant<shell::Json, shell::Bytes>;
class ChannelDataQueue {
 public:
  [[nodiscard]] std::uint32_t push(ChannelData data);
  [[nodiscard]] std::optional<ChannelData> take(std::uint32_t id);
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, ChannelData> entries_;
};
[[nodiscard]] ChannelDataQueue& channel_data_queue();

// The delivery scripts, exposed for tests: messages of at most 8191 bytes of JSON or under 1024
// raw bytes go in the script; larger ones are queued and fetched.
[[nodiscard]] std::string channel_message_script(std::uint32_t channel, std::uint64_t index, const ChannelData& data);
[[nodiscard]] std::string channel_end_script(std::uint32_t channel, std::uint64_t index);

// "plugin:__CANOPY_CHANNEL__|fetch": answers the queued message named by the channel-id header.
[[nodiscard]] shell::CallAnswer fetch_channel_data(const shell::Invocation& call);

}  // namespace bridge
