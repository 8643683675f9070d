/*
 * Drives the bridge through BridgeFixture's scheme requests and message-port calls and checks the
 * text of each answer. A call with the wrong invoke key gets no answer at all. Otherwise refusals
 * and failures are still status 200 JSON with Canopy-Response set to error. On the port, answers
 * come as runCallback scripts with callback id 11 or error id 12. The Args test checks the
 * argument reader's error texts on their own.
 */
#include <gtest/gtest.h>

#include "bridge/args.h"
#include "bridge/invoke_key.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace bridge_test {
namespace {

using Fixture = BridgeFixture;

struct GateCase {
  const char* key;
  const char* origin;
  int status;
  const char* response;  // "ok" or "error"
  const char* body;
};

TEST_F(Fixture, GateAndDispatchAnswerTheirTexts) {
  const GateCase cases[] = {
      {"quit_app", own_origin, 200, "ok", "null"},
      {"quit_app", "http://127.0.0.1:47812", 200, "error", "\"Command quit_app not allowed by ACL\""},
      {"plugin:updater|check", "https://127.0.0.1:47810", 200, "error",
       "\"Command plugin:updater|check not allowed by ACL\""},
      {"plugin:updater|check", own_origin, 200, "ok", "{\"a\":1}"},
      {"plugin:updater|nope", own_origin, 200, "error", "\"Command plugin:updater|nope not allowed by ACL\""},
      {"plugin:nothing|check", own_origin, 200, "error", "\"Command plugin:nothing|check not allowed by ACL\""},
      {"plugin:log|log", own_origin, 200, "error", "\"Command plugin:log|log not allowed by ACL\""},
      {"plugin:window|set_title", own_origin, 200, "error", "\"Command plugin:window|set_title not allowed by ACL\""},
      // Granted, but nobody implements it.
      {"plugin:window|minimize", own_origin, 200, "error", "\"plugin window not found\""},
      {"plugin:updater|install", own_origin, 200, "error", "\"Command install not found\""},
      {"Quit_App", own_origin, 200, "error", "\"Command Quit_App not found\""},
      // The channel-fetch command needs no grant, from any page.
      {"plugin:__CANOPY_CHANNEL__|fetch", "http://127.0.0.1:47812", 200, "error", "\"missing channel id header\""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.key) + " from " + test.origin);
    auto response = post({.key = test.key, .body = "{\"a\":1}", .origin = test.origin});
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, test.status);
    EXPECT_EQ(header_of(*response, "Canopy-Response"), test.response);
    EXPECT_EQ(response->content_type, "application/json");
    EXPECT_EQ(body_of(*response), test.body);
  }
  // Only the first case reaches the quit_app handler.
  EXPECT_EQ(quit_requests, 1);
}

TEST_F(Fixture, EveryCallIsAnsweredOnce) {
  int answers = 0;
  // EchoUpdater answers download and then returns false; only its null answer must arrive.
  auto response = post({.key = "plugin:updater|download"}, &answers);
  ASSERT_TRUE(response);
  EXPECT_EQ(body_of(*response), "null");
  EXPECT_EQ(answers, 1);

  auto scripts = post_message(port_call("plugin:updater|download", "{}"));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], "window.__CANOPY_INTERNALS__.runCallback(11, null)");
}

TEST_F(Fixture, WrongInvokeKeyIsNeverAnswered) {
  // Stderr is captured to check that the log names the mismatch but never prints the real key.
  testing::internal::CaptureStderr();
  auto response = post({.key = "quit_app", .invoke_key = "wrong-key-wrong-key-"});
  // 24 is the length of __CANOPY_INVOKE_KEY__":", so the replace overwrites exactly the
  // 20-character key value with zeros.
  auto port = post_message(port_call("quit_app", "{}").replace(port_call("quit_app", "{}").find("__CANOPY_INVOKE_KEY__\":\"") + 24, 20, "00000000000000000000"));
  const std::string log = testing::internal::GetCapturedStderr();
  // No response at all, not an error answer.
  EXPECT_FALSE(response);
  EXPECT_TRUE(port.empty());
  EXPECT_EQ(quit_requests, 0);
  EXPECT_NE(log.find("invoke key does not match"), std::string::npos);
  EXPECT_EQ(log.find(bridge::invoke_key()), std::string::npos);
}

TEST_F(Fixture, MessagePortAnswersByScriptAndUsesTheWebViewAddress) {
  auto scripts = post_message(port_call("plugin:updater|check", R"({"b":[1,2]})"));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], R"(window.__CANOPY_INTERNALS__.runCallback(11, {"b":[1,2]}))");

  scripts = post_message(port_call("plugin:nothing|x", "null"));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], R"(window.__CANOPY_INTERNALS__.runCallback(12, "Command plugin:nothing|x not allowed by ACL"))");

  scripts = post_message("{not json");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].starts_with("console.error(\"")) << scripts[0];

  // A page of another site navigated to inside the window.
  view->load_url("http://127.0.0.1:47812/elsewhere");
  scripts = post_message(port_call("quit_app", "{}"));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], R"(window.__CANOPY_INTERNALS__.runCallback(12, "Command quit_app not allowed by ACL"))");
  EXPECT_EQ(quit_requests, 0);
}

shell::Invocation invocation(std::string command, std::variant<shell::Json, shell::Bytes> body) {
  shell::Invocation call;
  call.command = std::move(command);
  call.body = std::move(body);
  return call;
}

TEST(Args, FailuresUseTheInvalidArgsTexts) {
  // required reports a missing key and a wrong type in the texts below. optional on a missing key
  // succeeds with an empty value.
  auto call = invocation("listen", shell::Json{{"handler", "x"}, {"n", 5}});
  bridge::Args args(call);
  EXPECT_EQ(args.required<std::string>("event").error().message,
            "invalid args `event` for command `listen`: command listen missing required key event");
  EXPECT_EQ(args.required<std::uint32_t>("handler").error().message,
            "invalid args `handler` for command `listen`: invalid type: string \"x\", expected u32");
  EXPECT_EQ(*args.required<std::uint32_t>("n"), 5u);
  EXPECT_FALSE(args.optional<std::string>("missing")->has_value());

  auto raw = invocation("close", shell::Bytes{1, 2});
  // A bytes payload has no named keys, so a keyed lookup fails with its own text.
  EXPECT_EQ(bridge::Args(raw).required<std::uint32_t>("rid").error().message,
            "invalid args `rid` for command `close`: command close expected a value for key rid but the IPC call "
            "used a bytes payload");
  EXPECT_EQ(bridge::unnamed_argument_text("emit"), "command emit has an argument with no name with a non-optional value");
}

}  // namespace
}  // namespace bridge_test
