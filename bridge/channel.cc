/*
 * Delivers a command's stream of messages to a page through scripts evaluated in its web view. All
 * copies of a Channel share one Stream. Each send takes the next index from an atomic counter, so
 * indices stay distinct and increasing across threads. When the last copy goes, the Stream's
 * destructor sends the end marker carrying the count of messages sent. Small messages are written
 * into the script itself. Larger ones go into the process-wide queue, and the script fetches them
 * through the fetch command, which removes them.
 */
#include "bridge/channel.h"

#include <charconv>

#include "bridge/answer.h"
#include "bridge/call_request.h"
#include "bridge/names.h"
#include "bridge/script_queue.h"
#include "shell/main_thread.h"

namespace bridge {
namespace {

// Both limits are inclusive: 8191 bytes of JSON text go inline and 8192 are queued, and 1023 raw
// bytes go inline while 1024 are queued.
constexpr std::size_t max_inline_json = 8191;
constexpr std::size_t max_inline_raw = 1023;

// Every push shares this counter, so queued ids are distinct across all channels and web views. It
// is bumped outside the queue's lock.
std::atomic<std::uint32_t> data_counter{0};

// Writes the bytes as a JavaScript array literal. For example, {1, 255} becomes "[1,255]", and
// empty data gives "[]".
std::string byte_list(const shell::Bytes& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(bytes[i]);
  }
  return text + "]";
}

std::string run_with(std::uint32_t channel, const std::string& message_part, std::uint64_t index) {
  return run_callback_script(channel, "{message: " + message_part + ", index: " + std::to_string(index) + "}");
}

}  // namespace

struct Channel::Stream {
  shell::App& app;
  std::string label;
  std::uint32_t id;
  std::atomic<std::uint64_t> next_index{0};

  Stream(shell::App& app, std::string label, std::uint32_t id) : app(app), label(std::move(label)), id(id) {}
  // Example: after three sends with indices 0, 1 and 2, next_index is 3, so the end script carries
  // index 3.
  ~Stream() { evaluate(channel_end_script(id, next_index.load())); }

  void evaluate(std::string script) const { schedule_script(app, label, std::move(script)); }
};

Channel::Channel(shell::App& app, std::string webview_label, std::uint32_t id)
    : stream_(std::make_shared<Stream>(app, std::move(webview_label), id)) {}

std::uint32_t Channel::id() const { return stream_->id; }

void Channel::send(const shell::Json& message) const {
  stream_->evaluate(channel_message_script(stream_->id, stream_->next_index++, message));
}

void Channel::send_raw(shell::Bytes bytes) const {
  stream_->evaluate(channel_message_script(stream_->id, stream_->next_index++, std::move(bytes)));
}

std::string channel_message_script(std::uint32_t channel, std::uint64_t index, const ChannelData& data) {
  if (const auto* json = std::get_if<shell::Json>(&data)) {
    std::string text = json_text(*json);
    if (text.size() <= max_inline_json) return run_with(channel, text, index);
  } else if (const auto& bytes = std::get<shell::Bytes>(data); bytes.size() <= max_inline_raw) {
    return run_with(channel, "new Uint8Array(" + byte_list(bytes) + ").buffer", index);
  }
  // For queued data the page callback runs only once the fetch resolves, still carrying the index
  // taken at send time. A failed fetch is only logged to the page console.
  const std::uint32_t data_id = channel_data_queue().push(data);
  const std::string internals(internals_object);
  return internals + ".invoke(" + js_string(channel_fetch_key) + ", null, {headers: {" +
         js_string(channel_id_header) + ": '" + std::to_string(data_id) + "'}}).then((response) => " +
         run_with(channel, "response", index) + ").catch((error) => console.error(error))";
}

std::string channel_end_script(std::uint32_t channel, std::uint64_t index) {
  return run_callback_script(channel, "{end: true, index: " + std::to_string(index) + "}");
}

base::Result<std::uint32_t> parse_channel_id(std::string_view text) {
  // Accepts the prefix followed by decimal digits only. An empty, signed, trailing-text or
  // over-4294967295 id fails as "invalid channel ID".
  if (!text.starts_with(channel_prefix)) return base::fail("invalid channel string");
  std::string_view digits = text.substr(channel_prefix.size());
  std::uint32_t id = 0;
  auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (digits.empty() || status != std::errc() || end != digits.data() + digits.size()) {
    return base::fail("invalid channel ID");
  }
  return id;
}

base::Result<Channel> read_channel(shell::App& app, const shell::Invocation& call, const shell::Json& value) {
  if (!value.is_string()) return base::fail("invalid channel string");
  auto id = parse_channel_id(value.get_ref<const std::string&>());
  if (!id) return std::unexpected(id.error());
  // The channel is bound to the calling web view, so its messages go back to the page that made
  // the call.
  return Channel(app, call.webview_label, *id);
}

std::uint32_t ChannelDataQueue::push(ChannelData data) {
  const std::uint32_t id = data_counter.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(id, std::move(data));
  return id;
}

// Because take removes the entry, each queued message can be fetched once; a second fetch of the
// same id answers "data not found".
std::optional<ChannelData> ChannelDataQueue::take(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end()) return std::nullopt;
  ChannelData data = std::move(found->second);
  entries_.erase(found);
  return data;
}

std::size_t ChannelDataQueue::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

ChannelDataQueue& channel_data_queue() {
  static auto* queue = new ChannelDataQueue;  // lives as long as the process
  return *queue;
}

shell::CallAnswer fetch_channel_data(const shell::Invocation& call) {
  const std::string* header = find_header(call.headers, channel_id_header);
  if (!header) return shell::answer_error("missing channel id header");
  std::uint32_t id = 0;
  // A missing header has its own error, but a malformed id answers the same "data not found" as an
  // unknown one.
  auto [end, status] = std::from_chars(header->data(), header->data() + header->size(), id);
  if (header->empty() || status != std::errc() || end != header->data() + header->size()) {
    return shell::answer_error("data not found");
  }
  auto data = channel_data_queue().take(id);
  if (!data) return shell::answer_error("data not found");
  if (auto* bytes = std::get_if<shell::Bytes>(&*data)) return shell::AnswerRaw{std::move(*bytes)};
  return shell::AnswerJson{std::move(std::get<shell::Json>(*data))};
}

}  // namespace bridge
