#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/headless/headless_backend.h"

namespace bridge_test {

// The test build's front end lies on the first test port.
#define BRIDGE_TEST_STRING(x) #x
#define BRIDGE_TEST_PORT(x) BRIDGE_TEST_STRING(x)
inline constexpr const char* own_origin = "http://127.0.0.1:" BRIDGE_TEST_PORT(QORVAL_TEST_PORT_BASE);
inline constexpr const char* own_page = "http://127.0.0.1:" BRIDGE_TEST_PORT(QORVAL_TEST_PORT_BASE) "/chat/room";

// An application with the bridge, the test configuration, a program command table and an
// "updater" facility that answers "check" with its arguments; one window "main".
class BridgeFixture : public ::testing::Test {
 public:

  // A POST on the bridge scheme with the usual headers; `overrides` replace or (with an empty
  // value of nullopt) drop them.
  struct Post {
    std::string key;
    std::string body = "{}";
    std::string content_type = "application/json";
    std::optional<std::string> origin = own_origin;
    std::optional<std::string> invoke_key;  // default: this run's key
    std::optional<std::string> callback = "1";
    std::optional<std::string> error = "2";
    std::vector<std::pair<std::string, std::string>> extra_headers;
    std::string method = "POST";
    std::string body_error;  // the body was not read whole
    std::string webview = "main";
  };
  void SetUp() override;
  void TearDown() override;
  // The response, or nothing when the call was never answered; `answers` counts the responses.
  std::optional<shell::SchemeResponse> post(const Post& request, int* answers = nullptr);
  static std::string body_of(const shell::SchemeResponse& response);
  static std::string header_of(const shell::SchemeResponse& response, const std::string& name);

  // A message-port call; returns the scripts evaluated in the web view because of it.
  std::vector<std::string> post_message(const std::string& text);
  std::string port_call(const std::string& key, const std::string& payload_json, const std::string& extra = "");

  void drain() { shell::headless::HeadlessBackend::drain(); }

  std::shared_ptr<shell::headless::HeadlessRecord> record;
  std::unique_ptr<shell::App> app;
  shell::headless::HeadlessWebView* view = nullptr;
  int quit_requests = 0;
};

}  // namespace bridge_test
