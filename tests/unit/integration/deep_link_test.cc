// Links of the program's scheme: which arguments are links, and how a delivery reaches listeners
// and get_current.
#include <gtest/gtest.h>

#include <mutex>

#include "bridge/events.h"
#include "headless_app.h"
#include "integration/deep_link.h"

namespace {

using shell::Json;
using namespace integration_test;
using Urls = std::vector<std::string>;

// opened_urls looks only at the arguments after the program path. It matches the scheme
// case-insensitively and only as the whole text before the colon. It lower-cases the scheme and
// percent-encodes spaces. When no argument has a claimed scheme, it returns nothing.
TEST(DeepLinkArguments, OnlyArgumentsOfAClaimedSchemeAreLinks) {
  const Urls schemes{"qorval"};
  struct Case {
    Urls command_line;
    std::optional<Urls> expected;
  };
  const Case cases[] = {
      {{"/usr/bin/qorval"}, std::nullopt},
      {{"qorval://program-path-is-not-an-argument"}, std::nullopt},
      {{"/usr/bin/qorval", "--flag", "/home/u/file.txt", "https://example.com/"}, std::nullopt},
      {{"/usr/bin/qorval", "qorval://room/1"}, Urls{"qorval://room/1"}},
      {{"/usr/bin/qorval", "QORVAL://Room/1?x=1#f", "--flag", "qorval:chat"}, Urls{"qorval://Room/1?x=1#f", "qorval:chat"}},
      {{"/usr/bin/qorval", "qorval://a/b c"}, Urls{"qorval://a/b%20c"}},
      // Every link fails to parse: still a delivery, with no URLs.
      {{"/usr/bin/qorval", "qorval://[::1"}, Urls{}},
      {{"/usr/bin/qorval", "qorval://[x]", "qorval://room/2"}, Urls{"qorval://room/2"}},
      {{"/usr/bin/qorval", "qorvalx://room", "xqorval://room"}, std::nullopt},
  };
  for (const auto& [command_line, expected] : cases) {
    EXPECT_EQ(integration::opened_urls(command_line, schemes), expected) << testing::PrintToString(command_line);
  }
}

// Schemes are read from the deepLink settings; the settings shape given to none here yields no
// scheme.
TEST(DeepLinkArguments, SchemesComeFromTheDeepLinkSettings) {
  EXPECT_EQ(integration::claimed_schemes(test_context()), Urls{"qorval"});
  shell::AppContext none;
  EXPECT_TRUE(integration::claimed_schemes(none).empty());
  none.facility_settings = {{"deepLink", {{"desktop", "qorval"}}}};
  EXPECT_TRUE(integration::claimed_schemes(none).empty());
}

class DeepLinkFacility : public ::testing::Test {
 protected:
  // Builds a headless app with only the deep-link facility, then records every event of both names
  // before the handler subscribes.
  void SetUp() override {
    std::vector<std::unique_ptr<shell::Facility>> facilities;
    facilities.push_back(integration::make_deep_link_facility());
    made_ = headless_app(std::move(facilities));
    ASSERT_TRUE(made_.app);
    // Recorders first: native listeners run in the order they were added (pages, like these
    // recorders, get an event before the handler re-emits it).
    for (const char* event : {"deep-link://new-url", "deep-link"}) {
      bridge::listen(app(), event, [this](const bridge::Event& published) {
        // The mutex guards the recorded list, and seen returns a copy taken under it, so
        // assertions never read the list while a listener appends.
        std::lock_guard lock(mutex_);
        seen_.emplace_back(published.name, published.payload);
      });
    }
    integration::subscribe_deep_link_handler(app());
  }
  shell::App& app() { return *made_.app; }
  std::vector<std::pair<std::string, Json>> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Hands the links to the app as one delivery, then drains the headless backend so both events
  // are recorded before the test reads them.
  void deliver(Urls urls) {
    app().open_urls(std::move(urls));
    shell::headless::HeadlessBackend::drain();
  }

  HeadlessApp made_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> seen_;
};

TEST_F(DeepLinkFacility, EachDeliveryGivesOnePairOfEventsThenBecomesTheCurrentLink) {
  EXPECT_EQ(ok_value(call(app(), "deep-link", "get_current")), Json(nullptr));

  deliver({"qorval://room/1"});
  using Seen = std::vector<std::pair<std::string, Json>>;
  // Each delivery gives the new-url event with a JSON array, followed by the re-emitted deep-link
  // event whose payload is the same array as JSON text.
  EXPECT_EQ(seen(), (Seen{{"deep-link://new-url", Json::array({"qorval://room/1"})},
                          {"deep-link", Json(R"(["qorval://room/1"])")}}));
  EXPECT_EQ(ok_value(call(app(), "deep-link", "get_current")), Json::array({"qorval://room/1"}));

  deliver({"qorval://a", "qorval://b"});
  // An empty delivery still produces both events and replaces the current link with an empty list.
  deliver({});
  const auto all = seen();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[2].second, Json::array({"qorval://a", "qorval://b"}));
  EXPECT_EQ(all[3].second, Json(R"(["qorval://a","qorval://b"])"));
  EXPECT_EQ(all[4].second, Json::array());
  EXPECT_EQ(all[5].second, Json("[]"));
  EXPECT_EQ(ok_value(call(app(), "deep-link", "get_current")), Json::array());
}

TEST_F(DeepLinkFacility, AnEmissionByOthersIsReEmittedButIsNotTheCurrentLink) {
  // An emission that no delivery caused is still re-emitted as text, but it leaves get_current
  // unchanged.
  bridge::emit(app(), "deep-link://new-url", Json::array({"qorval://from-page"}));
  shell::headless::HeadlessBackend::drain();
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[1].second, Json(R"(["qorval://from-page"])"));
  EXPECT_EQ(ok_value(call(app(), "deep-link", "get_current")), Json(nullptr));
  // Addressed to one window only: not for the application's handler.
  bridge::emit_to(app(), {bridge::EventTarget::Kind::window, "main"}, "deep-link://new-url", Json::array());
  // Only the recorder sees the window-targeted emission, so the count grows by one, not two.
  EXPECT_EQ(seen().size(), 3u);
}

TEST_F(DeepLinkFacility, RegistrationCommandsFailAndOthersAreUnknown) {
  for (const char* command : {"register", "unregister", "is_registered"}) {
    // Registration is unsupported here; getCurrent in camel case is not a command name, so handled
    // comes back false.
    EXPECT_EQ(error_text(call(app(), "deep-link", command, {{"protocol", "qorval"}})), "unsupported platform");
  }
  bool handled = true;
  call(app(), "deep-link", "getCurrent", Json::object(), &handled);
  EXPECT_FALSE(handled);
}

TEST_F(DeepLinkFacility, ALinkDoesNotShowAHiddenWindow) {
  shell::WindowOptions options;
  options.label = "main";
  options.visible = false;
  ASSERT_TRUE(app().create_window(options));
  auto* window = made_.record->windows.at(0);
  // Delivering a link neither shows nor focuses a window created hidden.
  deliver({"qorval://room/1"});
  EXPECT_FALSE(window->is_visible());
  EXPECT_EQ(window->show_count, 0);
  EXPECT_EQ(window->focus_count, 0);
}

}  // namespace
