// The page's "path", "image", "menu" and "tray" namespaces in the real program.
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

class BuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.set_page("/", page("<h1>Chat</h1>")); }

  void start(AppProcess::Options options = {}) {
    app_ = std::make_unique<AppProcess>(std::move(options));
    ASSERT_TRUE(server_.eval("return 1;", 20s)) << app_->stderr_text();
  }

  Json eval(const std::string& script) {
    auto value = server_.eval(script, 20s);
    EXPECT_TRUE(value) << "no answer from the page; stderr: " << app_->stderr_text();
    return value ? *value : Json();
  }

  PageServer server_{front_end_port};
  std::unique_ptr<AppProcess> app_;
};

TEST_F(BuiltinsTest, PathNamespaceResolvesFoldersAndPathTexts) {
  start({.environment = {{"XDG_RUNTIME_DIR", ""}}});
  auto result = eval(R"(
    const path = window.__CANOPY__.path;
    const failed = async (promise) => { try { await promise; return null; } catch (e) { return e; } };
    return {
      appConfig: await path.appConfigDir(),
      home: await path.homeDir(),
      resolved: await path.resolve('/a', 'b', '../c'),
      joined: await path.join('x', 'y', '..', 'z.json'),
      base: await path.basename('/s/.window-state.json', '.json'),
      ext: await path.extname('/s/archive.tar.gz'),
      runtime: await failed(path.runtimeDir()),
      parent: await failed(path.dirname('/')),
      sep: path.sep(),
      absolute: await path.isAbsolute('/x'),
    };
  )");
  const std::string home = app_->home().string();
  EXPECT_EQ(result["appConfig"], home + "/.config/com.qorval.app");
  EXPECT_EQ(result["home"], home);
  EXPECT_EQ(result["resolved"], "/a/c");
  EXPECT_EQ(result["joined"], "x/z.json");
  EXPECT_EQ(result["base"], ".window-state");
  EXPECT_EQ(result["ext"], "gz");
  EXPECT_EQ(result["runtime"], "unknown path");
  EXPECT_EQ(result["parent"], "path does not have a parent");
  EXPECT_EQ(result["sep"], "/");
  EXPECT_EQ(result["absolute"], true);
}

TEST_F(BuiltinsTest, ImageNamespaceHoldsRgbaImages) {
  start();
  auto result = eval(R"(
    const {Image} = window.__CANOPY__.image;
    const pixels = new Uint8Array(4096).map((_, i) => i % 251);
    const image = await Image.new(pixels, 32, 32);
    const back = await image.rgba();
    let decoding = null;
    try { await Image.fromPath('/usr/share/icons/hicolor/48x48/apps/x.png'); } catch (e) { decoding = e; }
    const size = await image.size();
    await image.close();
    let closed = null;
    try { await image.size(); } catch (e) { closed = e; }
    return {size, same: back.length === 4096 && back.every((b, i) => b === i % 251), decoding,
            closed: closed === `The resource id ${image.rid} is invalid.`};
  )");
  EXPECT_EQ(result["size"], Json({{"width", 32}, {"height", 32}}));
  EXPECT_EQ(result["same"], true);
  EXPECT_TRUE(result["decoding"].is_string() && result["decoding"].get<std::string>().find("image-png") != std::string::npos)
      << result.dump();
  EXPECT_EQ(result["closed"], true);
}

}  // namespace
}  // namespace e2e
