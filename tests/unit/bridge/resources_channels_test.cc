/*
 * Covers two bridge stores and the commands that reach them. The resource tables are kept per web
 * view, per window and for the whole application, and `ResourceTable` hands out ids. Channels
 * stream messages to a page callback: small messages are written inline into the callback script,
 * while larger ones are parked in a data queue and fetched by the page through
 * `plugin:__CANOPY_CHANNEL__|fetch`. A channel and its copies share one message index. When the
 * last copy is released, an end script is sent, and the sends of one loop turn are evaluated as a
 * single batch.
 */
#include <gtest/gtest.h>

#include "bridge/bridge_state.h"
#include "bridge/channel.h"

#include <set>
#include "tests/unit/bridge/bridge_fixture.h"

namespace bridge_test {
namespace {

using Fixture = BridgeFixture;

// `resources|close` is given only an id, so it finds the resource in whichever table holds it.
// Closing an id twice reports it as invalid.
TEST_F(Fixture, ResourcesCloseSearchesWebViewWindowThenApplication) {
  auto& resources = bridge::bridge_state(*app).resources;
  const auto in_webview = resources.webview("main")->add(std::make_shared<int>(1));
  const auto in_window = resources.window("main")->add(std::make_shared<std::string>("w"));
  const auto in_app = resources.app().add(std::make_shared<double>(3));
  EXPECT_EQ(*resources.webview("main")->get<int>(in_webview), 1);
  // `get` with a type other than the stored one returns null instead of a pointer.
  EXPECT_EQ(resources.webview("main")->get<std::string>(in_webview), nullptr);  // wrong type

  for (auto rid : {in_webview, in_window, in_app}) {
    auto closed = post({.key = "plugin:resources|close", .body = "{\"rid\":" + std::to_string(rid) + "}"});
    EXPECT_EQ(body_of(*closed), "null");
  }
  auto again = post({.key = "plugin:resources|close", .body = "{\"rid\":" + std::to_string(in_app) + "}"});
  EXPECT_EQ(body_of(*again), "\"The resource id " + std::to_string(in_app) + " is invalid.\"");
  EXPECT_EQ(resources.window("main")->size(), 0u);
}

TEST_F(Fixture, ApplicationTableIsEmptiedAtExitAndWindowTablesWithTheirWindow) {
  auto& resources = bridge::bridge_state(*app).resources;
  auto held = std::make_shared<int>(5);
  resources.app().add(held);
  resources.webview("main")->add(held);
  // The three owners are the local pointer, the application table and the main web view's table.
  EXPECT_EQ(held.use_count(), 3);
  // Destroying the window drops its web view's table, leaving two owners.
  record->windows.back()->destroy();
  EXPECT_EQ(held.use_count(), 2);
  // Exit is requested on the loop, so the application table is emptied only after the drain.
  app->request_exit(0);
  drain();
  EXPECT_EQ(held.use_count(), 1);
}

TEST(ResourceTable, IdsAreUnique) {
  bridge::ResourceTable table;
  std::set<bridge::ResourceId> ids;
  // With 1000 additions, no id repeats.
  for (int i = 0; i < 1000; ++i) ids.insert(table.add(std::make_shared<int>(i)));
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(table.size(), 1000u);
}

TEST(ChannelScripts, InlineUpToTheThresholdsThenQueued) {
  auto& queue = bridge::channel_data_queue();
  // The queue is process-wide, so sizes are compared to its size at entry.
  const std::size_t queued = queue.size();
  // 8191 bytes of JSON text go inline, 8192 are queued.
  std::string inline_json = bridge::channel_message_script(9, 0, shell::Json(std::string(8189, 'a')));
  EXPECT_TRUE(inline_json.starts_with("window.__CANOPY_INTERNALS__.runCallback(9, {message: \"")) << inline_json.substr(0, 60);
  EXPECT_TRUE(inline_json.ends_with("\", index: 0})"));
  EXPECT_EQ(queue.size(), queued);
  // A queued message becomes a script that fetches the data by its id and passes the response as
  // the message.
  std::string fetched = bridge::channel_message_script(9, 1, shell::Json(std::string(8190, 'a')));
  EXPECT_NE(fetched.find(R"(invoke("plugin:__CANOPY_CHANNEL__|fetch", null, {headers: {"Canopy-Channel-Id": ')"),
            std::string::npos) << fetched;
  EXPECT_NE(fetched.find("{message: response, index: 1}"), std::string::npos);
  EXPECT_EQ(queue.size(), queued + 1);

  // Raw: 1023 bytes inline, 1024 queued.
  EXPECT_NE(bridge::channel_message_script(9, 2, shell::Bytes(1023, 7)).find("new Uint8Array([7,7"), std::string::npos);
  EXPECT_EQ(queue.size(), queued + 1);
  EXPECT_NE(bridge::channel_message_script(9, 3, shell::Bytes(1024, 7)).find("fetch"), std::string::npos);
  EXPECT_EQ(queue.size(), queued + 2);

  EXPECT_EQ(bridge::channel_end_script(9, 4), "window.__CANOPY_INTERNALS__.runCallback(9, {end: true, index: 4})");
}

TEST(ChannelArgument, Forms) {
  // Only the `__CHANNEL__:` prefix followed by digits parses. A wrong prefix, a non-digit or an
  // empty number each give their own error.
  EXPECT_EQ(*bridge::parse_channel_id("__CHANNEL__:42"), 42u);
  EXPECT_EQ(bridge::parse_channel_id("channel:42").error().message, "invalid channel string");
  EXPECT_EQ(bridge::parse_channel_id("__CHANNEL__:4x").error().message, "invalid channel ID");
  EXPECT_EQ(bridge::parse_channel_id("__CHANNEL__:").error().message, "invalid channel ID");
}

TEST_F(Fixture, ChannelSendsInOrderAndEndsWhenReleased) {
  {
    // The copy shares the channel's index, so sends through either copy are numbered 0, 1, 2 in
    // call order.
    bridge::Channel channel(*app, "main", 77);
    bridge::Channel copy = channel;
    channel.send({{"n", 1}});
    // At 2000 bytes this raw message is over the raw limit, so it is queued rather than inlined.
    copy.send_raw(shell::Bytes(2000, 1));
    channel.send("last");
  }
  // Leaving the block released both copies, which adds the end script with index 3 after the three
  // messages.
  drain();
  ASSERT_EQ(view->evaluated.size(), 1u);  // one evaluation for the whole batch
  const std::string& batch = view->evaluated[0];
  // Each search starts from the previous hit, so the finds also check the order of the four
  // scripts.
  const auto first = batch.find(R"({message: {"n":1}, index: 0})");
  const auto second = batch.find("index: 1}", first);
  const auto third = batch.find(R"({message: "last", index: 2})", second);
  const auto end = batch.find("window.__CANOPY_INTERNALS__.runCallback(77, {end: true, index: 3})", third);
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  EXPECT_NE(third, std::string::npos);
  EXPECT_NE(end, std::string::npos);

  // The page fetches the queued message once; a second fetch finds nothing.
  const std::string& script = batch;
  // 22 is the length of the searched marker, so `at` lands on the first character of the quoted
  // data id.
  const auto at = script.find("\"Canopy-Channel-Id\": '") + 22;
  const std::string data_id = script.substr(at, script.find('\'', at) - at);
  // A header name in lower case is accepted.
  auto fetched = post({.key = "plugin:__CANOPY_CHANNEL__|fetch", .body = "null",
                       .extra_headers = {{"canopy-channel-id", data_id}}});
  EXPECT_EQ(fetched->content_type, "application/octet-stream");
  EXPECT_EQ(fetched->body, shell::Bytes(2000, 1));
  auto twice = post({.key = "plugin:__CANOPY_CHANNEL__|fetch", .body = "null",
                     .extra_headers = {{"Canopy-Channel-Id", data_id}}});
  // The first fetch removed the queued entry.
  EXPECT_EQ(body_of(*twice), "\"data not found\"");
}

}  // namespace
}  // namespace bridge_test
