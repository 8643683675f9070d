// The configuration compiled into the test build.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/startup.h"
#include "config/embedded_context.h"

namespace {

// Pins every value the test build embeds, so any change to the embedded configuration must be
// mirrored here.
TEST(Configuration, HoldsTheFixedValues) {
  auto context = config::make_embedded_context();
  ASSERT_TRUE(context);
  const auto& settings = context->settings;
  EXPECT_EQ(settings.product_name, "QORVAL");
  EXPECT_EQ(settings.version, "0.21.0");
  EXPECT_EQ(settings.identifier, "com.qorval.app");
  EXPECT_EQ(settings.frontend_address.href(), "http://127.0.0.1:47810/");
  // The development address is the frontend address itself.
  EXPECT_EQ(settings.dev_address, settings.frontend_address);
  // The configuration declares no windows. The main window comes from app::main_window_options,
  // which is tested below.
  EXPECT_TRUE(settings.window_definitions.empty());
  EXPECT_TRUE(settings.inject_page_api);
  EXPECT_FALSE(settings.freeze_prototypes);
  EXPECT_FALSE(settings.content_security_policy);
  EXPECT_EQ(settings.isolation, config::Isolation::plain);
  EXPECT_FALSE(settings.local_file_scheme.enabled);
  // No tray is declared either. The program's setup hook creates the tray, as app_test.cc checks.
  EXPECT_FALSE(settings.tray_definition);
  EXPECT_FALSE(settings.private_api);
  EXPECT_EQ(settings.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(settings.facility_setting("deepLink"), shell::Json::parse(R"({"desktop": {"schemes": ["qorval"]}})"));
  auto updater = settings.facility_setting("updater");
  ASSERT_TRUE(updater);
  EXPECT_EQ((*updater)["dialog"], true);
  EXPECT_EQ((*updater)["endpoints"], shell::Json::parse(R"(["http://127.0.0.1:47811/latest.json"])"));
  // Only the key's length is pinned, not its contents.
  EXPECT_EQ((*updater)["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ((*updater)["windows"], shell::Json::parse(R"({"installMode": "passive"})"));
  // A facility with no setting yields an empty value, not an error.
  EXPECT_FALSE(settings.facility_setting("notification"));

  EXPECT_EQ(context->package.name, "QORVAL");
  EXPECT_EQ(context->package.version.to_string(), "0.21.0");
  EXPECT_EQ(context->package.authors, "you");
  EXPECT_EQ(context->package.package_name, "app");
  EXPECT_TRUE(context->embedded_page_files.empty());

  const auto& icon = context->default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // 4096 bytes is 32 × 32 pixels at four bytes each.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_GT(icon.rgba[16 * 32 * 4 + 3], 0) << "the centre of the mark is opaque";
}

TEST(Configuration, MainWindowSettings) {
  // The options are derived from the same configuration that start-up produces.
  const auto options = app::main_window_options(app::produce_configuration());
  EXPECT_EQ(options.label, "main");
  EXPECT_EQ(options.url, "http://127.0.0.1:47810/");
  EXPECT_EQ(options.title, "QORVAL");
  EXPECT_EQ(options.inner_size.width, 1280);
  EXPECT_EQ(options.inner_size.height, 800);
  ASSERT_TRUE(options.min_inner_size);
  EXPECT_EQ(options.min_inner_size->width, 800);
  EXPECT_EQ(options.min_inner_size->height, 600);
  EXPECT_TRUE(options.resizable);
  EXPECT_FALSE(options.decorations);
  EXPECT_TRUE(options.visible);
  EXPECT_TRUE(options.focused);
  EXPECT_FALSE(options.position) << "no position: the window is centred";
  // The single script is the offline overlay that app_test.cc finds last among the page scripts,
  // also limited to the main frame.
  ASSERT_EQ(options.scripts.size(), 1u);
  EXPECT_TRUE(options.scripts[0].main_frame_only);
}

}  // namespace
