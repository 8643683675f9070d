/*
 * Drives the image commands through the bridge fixture's call helpers. An image is made from a
 * width, a height and RGBA bytes, read back by its resource id, then closed through the resources
 * command, after which the id is refused. Bad sizes, byte counts and argument types each come back
 * as an error string and leave the main page's resource table empty. The decoding commands give
 * one fixed error whatever their input.
 */
#include <gtest/gtest.h>

#include "bridge/bridge_state.h"
#include "bridge/images.h"
#include "tests/unit/builtins/builtins_fixture.h"

namespace builtins_test {
namespace {

using ImageCommands = BuiltinsFixture;

// Builds a JSON array of the given length whose values cycle from 0 to 255; 4096 bytes repeat the
// cycle sixteen times, which is exactly the 32*32*4 bytes a 32×32 RGBA image needs.
std::string rgba_json(std::size_t bytes) {
  shell::Json list = shell::Json::array();
  for (std::size_t i = 0; i < bytes; ++i) list.push_back(i % 256);
  return list.dump();
}

TEST_F(ImageCommands, NewImageKeepsItsSizeAndBytes) {
  const auto rid = call_json("plugin:image|new", R"({"width": 32, "height": 32, "rgba": )" + rgba_json(4096) + "}");
  ASSERT_TRUE(rid.is_number_unsigned()) << rid.dump();
  const std::string rid_body = R"({"rid": )" + rid.dump() + "}";
  EXPECT_EQ(call("plugin:image|size", rid_body), R"({"height":32,"width":32})");

  auto raw = post({.key = "plugin:image|rgba", .body = rid_body, .origin = origin()});
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->content_type, "application/octet-stream");
  ASSERT_EQ(raw->body.size(), 4096u);
  // The raw answer must carry the same cycling bytes, so any reordering or truncation of the
  // stored pixels fails here.
  for (std::size_t i = 0; i < raw->body.size(); ++i) ASSERT_EQ(raw->body[i], i % 256);

  EXPECT_EQ(call("plugin:resources|close", rid_body), "null");
  EXPECT_EQ(call("plugin:image|size", rid_body), "\"The resource id " + rid.dump() + " is invalid.\"");
}

TEST_F(ImageCommands, BadImagesAndIdsAreRefused) {
  const struct {
    std::string body;
    std::string error_start;
  } cases[] = {
      {R"({"width": 0, "height": 4, "rgba": []})", "an image needs a width and a height above zero"},
      {R"({"width": 100000, "height": 100000, "rgba": []})", "an image of 100000×100000 pixels is larger"},
      {R"({"width": 2, "height": 2, "rgba": )" + rgba_json(15) + "}", "the RGBA data holds 15 bytes where a 2×2"},
      {R"({"width": 1, "height": 1, "rgba": [1, 2, 3, 256]})", "invalid args `rgba` for command `new`: invalid value"},
      {R"({"width": 1, "height": 1, "rgba": "AAAA"})", "invalid args `rgba` for command `new`: invalid type"},
  };
  for (const auto& c : cases) {
    const auto answer = call_json("plugin:image|new", c.body);
    ASSERT_TRUE(answer.is_string()) << c.body;
    EXPECT_TRUE(answer.get<std::string>().starts_with(c.error_start)) << answer.dump();
  }
  // No refused image may leave a resource behind in the main page's table.
  EXPECT_EQ(bridge::bridge_state(*app).resources.webview("main")->size(), 0u);

  // A resource of another kind is not an image.
  const auto other = bridge::bridge_state(*app).resources.webview("main")->add(std::make_shared<int>(3));
  // A resource id that names a non-image object gets the same message as an id that does not
  // exist.
  EXPECT_EQ(call("plugin:image|rgba", "{\"rid\": " + std::to_string(other) + "}"),
            "\"The resource id " + std::to_string(other) + " is invalid.\"");
}

TEST_F(ImageCommands, DecodingCommandsFailForEveryInput) {
  for (const auto& [command, body] : {std::pair{"from_bytes", R"({"bytes": [137, 80, 78, 71]})"},
                                      std::pair{"from_path", R"({"path": "/usr/share/pixmaps/debian-logo.png"})"},
                                      std::pair{"from_path", "{}"}}) {
    EXPECT_EQ(call(std::string("plugin:image|") + command, body),
              "\"decoding image files needs the `image-png` or `image-ico` CMake feature, which this build does not "
              "enable\"");
  }
}

}  // namespace
}  // namespace builtins_test
