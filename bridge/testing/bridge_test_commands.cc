// Commands that the end-to-end tests of the bridge call; linked into the test executable only.
#include <cstdint>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/events.h"
#include "bridge/test_commands.h"
#include "shell/runtime.h"

namespace {

// "bridge_test_echo": answers raw bytes with the same bytes, {"size": n} with n bytes (i % 251),
// and any other JSON body with itself.
void echo(shell::App&, shell::Invocation& call) {
  if (auto* bytes = std::get_if<shell::Bytes>(&call.body)) return call.respond(shell::AnswerRaw{std::move(*bytes)});
  const auto& json = std::get<shell::Json>(call.body);
  if (json.is_object() && json.contains("size") && json.size() == 1) {
    auto size = bridge::Args(call).required<std::uint32_t>("size");
    if (!size) return call.respond(shell::answer_error(size.error().message));
    shell::Bytes bytes(*size);
    for (std::uint32_t i = 0; i < *size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return call.respond(shell::AnswerRaw{std::move(bytes)});
  }
  call.respond(shell::answer_ok(json));
}

// "bridge_test_stream": {"channel", "messages": [{"json": v} | {"raw": n}]} sends each message in
// order from a worker thread, then releases the channel.
void stream(shell::App& app, shell::Invocation& call) {
  bridge::Args args(call);
  auto channel = args.required_with<bridge::Channel>(
      "channel", [&app, &call](const shell::Json& value) { return bridge::read_channel(app, call, value); });
  if (!channel) return call.respond(shell::answer_error(channel.error().message));
  auto messages = args.required<shell::Json>("messages");
  if (!messages) return call.respond(shell::answer_error(messages.error().message));
  shell::spawn([channel = std::move(*channel), messages = std::move(*messages), respond = std::move(call.respond)]() mutable {
    for (const auto& message : messages) {
      if (message.contains("raw")) {
        shell::Bytes bytes(message["raw"].get<std::size_t>());
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
        channel.send_raw(std::move(bytes));
      } else {
        channel.send(message["json"]);
      }
    }
    { auto released = std::move(channel); }
    respond(shell::answer_ok());
  });
}

// "bridge_test_publish": {"event", "payload"} published natively from a worker thread.
void publish(shell::App& app, shell::Invocation& call) {
  const auto& json = std::get<shell::Json>(call.body);
  std::string event = json.value("event", "");
  shell::Json payload = json.value("payload", shell::Json());
  shell::spawn([&app, event, payload, respond = std::move(call.respond)] {
    bridge::emit(app, event, payload);
    respond(shell::answer_ok());
  });
}

const bool registered = [] {
  bridge::register_test_command("bridge_test_echo", echo);
  bridge::register_test_command("bridge_test_stream", stream);
  bridge::register_test_command("bridge_test_publish", publish);
  return true;
}();

}  // namespace
