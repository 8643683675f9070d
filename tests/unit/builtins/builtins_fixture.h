#pragma once

#include <string>

#include "config/maker_values.h"
#include "shell/json.h"
#include "tests/unit/bridge/bridge_fixture.h"

namespace builtins_test {

// The bridge fixture, calling from this build's own front-end origin.
class BuiltinsFixture : public bridge_test::BridgeFixture {
 public:
  // Objects holding channels go with their window, while the bridge that delivers the channels'
  // end is still there.
  void TearDown() override {
    for (auto* window : record->windows) window->destroy();
    drain();
    BridgeFixture::TearDown();
  }

  static std::string origin() {
    std::string origin(config::maker_values.frontend_address);
    if (origin.ends_with('/')) origin.pop_back();
    return origin;
  }
  // The answer's JSON text ("error" answers give their text as a JSON string).
  std::string call(const std::string& key, const std::string& body = "{}") {
    auto response = post({.key = key, .body = body, .origin = origin()});
    if (!response) return "<no answer>";
    return body_of(*response);
  }
  shell::Json call_json(const std::string& key, const std::string& body = "{}") {
    return shell::Json::parse(call(key, body), nullptr, false);
  }
};

}  // namespace builtins_test
