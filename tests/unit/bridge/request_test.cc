/*
 * Exercises the `ipc` scheme request path: method handling, the header and body checks that turn a
 * request into a command call, content types, and percent-decoding of the command key. Every
 * request goes through the fixture's `post`, and each failure is expected as a 500 plain-text
 * answer with a CORS origin header. `quit_requests` counts calls that reach the `quit_app`
 * command, so a zero shows a refused request never ran it. Two parsers are also tested directly:
 * one for the command key from a URI, and one for the JSON form of a call sent as a port message.
 */
#include <gtest/gtest.h>

#include "bridge/call_request.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace bridge_test {
namespace {

using Fixture = BridgeFixture;

// OPTIONS gets an empty 200 carrying the CORS headers, including the one that exposes
// `Canopy-Response`. GET is refused with 405, and a request from a web view that cannot be found
// answers 500.
TEST_F(Fixture, SchemeAnswersOptionsAndRefusesOtherMethods) {
  Post options{.key = "quit_app", .method = "OPTIONS"};
  auto response = post(options);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(header_of(*response, "Access-Control-Allow-Headers"), "*");
  EXPECT_EQ(header_of(*response, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header_of(*response, "Access-Control-Expose-Headers"), "Canopy-Response");

  auto get = post({.key = "quit_app", .method = "GET"});
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(get->content_type, "text/plain");
  EXPECT_EQ(body_of(*get), "only POST and OPTIONS are allowed");
  EXPECT_EQ(header_of(*get, "Access-Control-Allow-Origin"), "*");

  auto gone = post({.key = "quit_app", .webview = "closed"});
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 500);
  EXPECT_EQ(body_of(*gone), "failed to acquire webview reference");
  // None of the three requests reached the command.
  EXPECT_EQ(quit_requests, 0);
}

struct ParseCase {
  const char* name;
  BridgeFixture::Post request;
  const char* text;
};

// Each case alters one field of an otherwise valid request. The checks follow the header order the
// cases list: invoke key, content type, Origin, callback, error, then body.
TEST_F(Fixture, RequestFailuresAnswer500WithTheirText) {
  const std::string key = "quit_app";
  const ParseCase cases[] = {
      {"no invoke key", {.key = key, .invoke_key = ""}, "missing Canopy-Invoke-Key header"},
      {"invoke key not a header string", {.key = key, .invoke_key = "k\x01y"},
       "Canopy-Invoke-Key header value must be a string"},
      {"bad content type", {.key = key, .content_type = "json"}, "unknown content type"},
      {"no origin", {.key = key, .origin = std::nullopt}, "missing Origin header"},
      {"origin not a header string", {.key = key, .origin = "http://\xc3\xa9.test"},
       "Origin header value must be a string"},
      {"origin not a URL", {.key = key, .origin = "not a url"}, "Origin header is not a valid URL"},
      {"no callback", {.key = key, .callback = std::nullopt}, "missing Canopy-Callback header"},
      {"callback not a header string", {.key = key, .callback = "1\x7f"},
       "Canopy-Callback header value must be a string"},
      {"callback not numeric", {.key = key, .callback = "12a"}, "Canopy-Callback header value must be a numeric string"},
      {"callback over 32 bits", {.key = key, .callback = "4294967296"},
       "Canopy-Callback header value must be a numeric string"},
      {"no error id", {.key = key, .error = std::nullopt}, "missing Canopy-Error header"},
      {"error id negative", {.key = key, .error = "-1"}, "Canopy-Error header value must be a numeric string"},
      {"body not JSON", {.key = key, .body = "{\"a\":"}, nullptr},
      {"other content type", {.key = key, .content_type = "text/plain"}, "content type text/plain is not implemented"},
      {"body too large", {.key = key, .body = "", .body_error = "the request body is larger than 536870912 bytes"},
       "the request body is larger than 536870912 bytes"},
      {"body read error", {.key = key, .body = "", .body_error = "failed to read the request body: Connection reset"},
       "failed to read the request body: Connection reset"},
  };
  // SCOPED_TRACE labels any failure with the case name, since every case shares the same
  // assertions.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto response = post(test.request);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->content_type, "text/plain");
    EXPECT_EQ(header_of(*response, "Access-Control-Allow-Origin"), "*");
    if (test.text) {
      EXPECT_EQ(body_of(*response), test.text);
    } else {
      EXPECT_NE(body_of(*response).find("line 1 column"), std::string::npos) << body_of(*response);
    }
  }
  EXPECT_EQ(quit_requests, 0);
}

// Percent-decoding turns `%3A` into ':' and `%7C` into '|', so the key reaches the same updater
// command as the plain form.
TEST_F(Fixture, ContentTypeDefaultsToBytesAndKeyIsPercentDecoded) {
  // No Content-Type: raw bytes reach the command.
  auto raw = post({.key = "plugin%3Aupdater%7Ccheck", .body = std::string("\x00\xff", 2), .content_type = ""});
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 200);
  EXPECT_EQ(raw->content_type, "application/octet-stream");
  EXPECT_EQ(body_of(*raw), std::string("\x00\xff", 2));
  EXPECT_EQ(header_of(*raw, "Canopy-Response"), "ok");

  // An empty JSON body is an empty object; parameters of the MIME type are allowed.
  auto empty = post({.key = "plugin:updater|check", .body = "", .content_type = "Application/JSON; charset=utf-8"});
  ASSERT_TRUE(empty);
  EXPECT_EQ(body_of(*empty), "{}");
  EXPECT_EQ(empty->content_type, "application/json");
}

TEST(CommandKey, DecodesPathAndReplacesInvalidUtf8) {
  EXPECT_EQ(bridge::command_key_from_uri("ipc://localhost/plugin%3Awindow%7Cclose"), "plugin:window|close");
  // The query string is not part of the key.
  EXPECT_EQ(bridge::command_key_from_uri("ipc://localhost/quit_app?x=1"), "quit_app");
  // An undecodable percent-escape becomes the three-byte replacement sequence instead of failing.
  EXPECT_EQ(bridge::command_key_from_uri("ipc://localhost/a%FFb"), "a\xEF\xBF\xBD" "b");
}

// The port-message form carries callback, error and invoke key as JSON fields. The custom headers
// are nested under `options.headers`.
TEST(PortMessage, ReadsFieldsAndHeaders) {
  auto call = bridge::parse_port_message(
      R"({"cmd":"plugin:event|emit","callback":7,"error":8,"payload":{"a":1},)"
      R"("options":{"headers":{"Canopy-Channel-Id":"5"}},"__CANOPY_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->command_key, "plugin:event|emit");
  EXPECT_EQ(call->callback, 7u);
  EXPECT_EQ(call->error, 8u);
  EXPECT_EQ(std::get<shell::Json>(call->body), shell::Json({{"a", 1}}));
  EXPECT_EQ(call->headers.at("Canopy-Channel-Id"), "5");
  EXPECT_EQ(call->invoke_key, "k");

  // A missing `cmd` field produces this exact message.
  EXPECT_EQ(bridge::parse_port_message(R"({"callback":1,"error":2,"__CANOPY_INVOKE_KEY__":"k"})").error().message,
            "missing field `cmd`");
  // A negative callback is refused, and so is a message without the invoke key.
  EXPECT_FALSE(bridge::parse_port_message(R"({"cmd":"x","callback":-1,"error":2,"__CANOPY_INVOKE_KEY__":"k"})"));
  EXPECT_FALSE(bridge::parse_port_message(R"({"cmd":"x","callback":1,"error":2})"));
}

}  // namespace
}  // namespace bridge_test
