/*
 * Unit tests for update::read_updater_settings, which turns a JSON configuration section into
 * UpdaterSettings, or into an error whose message the tests compare. The tests cover which fields
 * are read, the camelCase and hyphenated spellings of the dangerous switches, and the rule that
 * every endpoint must be https unless insecure transport is switched on. A table of malformed
 * sections pins the exact error texts.
 */
#include <gtest/gtest.h>

#include "update/settings.h"

namespace {

using nlohmann::json;

// The "dialog" and "windows" keys have no field that is checked here, yet the read must still
// succeed, and each dangerous switch stays false when it is absent.
TEST(UpdaterSettings, ReadsTheConfiguredSectionAndIgnoresUnknownKeys) {
  const json section = {{"dialog", true},
                        {"endpoints", {"https://releases.example/latest.json"}},
                        {"pubkey", "a2V5"},
                        {"windows", {{"installMode", "passive"}}}};
  auto settings = update::read_updater_settings(section);
  // The streamed message shows the reader's own error text if the section is unexpectedly refused.
  ASSERT_TRUE(settings) << settings.error().message;
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->endpoints[0].href(), "https://releases.example/latest.json");
  EXPECT_EQ(settings->pubkey, "a2V5");
  EXPECT_FALSE(settings->dangerous_insecure_transport);
  EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
}

// The two results are read from different spellings and must end up identical for both switches.
TEST(UpdaterSettings, SwitchesAcceptBothSpellings) {
  auto camel = update::read_updater_settings(
      {{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", true}, {"dangerousAcceptInvalidHostnames", true}});
  auto hyphen = update::read_updater_settings(
      {{"pubkey", "k"}, {"dangerous-accept-invalid-certs", true}, {"dangerous-accept-invalid-hostnames", true}});
  // Pointers let one loop body check both results without copying them.
  for (const auto* settings : {&camel, &hyphen}) {
    ASSERT_TRUE(*settings) << (*settings).error().message;
    EXPECT_TRUE((*settings)->dangerous_accept_invalid_certs);
    EXPECT_TRUE((*settings)->dangerous_accept_invalid_hostnames);
  }
}

// A single non-https endpoint in an otherwise valid list refuses the whole section.
TEST(UpdaterSettings, RefusesEndpointsThatAreNotHttpsUnlessInsecureTransportIsOn) {
  const std::string refusal = "The configured updater endpoint must use a secure protocol like `https`.";
  const json endpoints = {"https://a.example/x", "http://b.example/x"};
  auto refused = update::read_updater_settings({{"endpoints", endpoints}, {"pubkey", "k"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, refusal);

  // ftp gets the same refusal, so the rule accepts https and not merely "anything but http".
  auto ftp = update::read_updater_settings({{"endpoints", {"ftp://a.example/x"}}, {"pubkey", "k"}});
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().message, refusal);

  // Either spelling of the insecure-transport switch lets the mixed list through and sets
  // dangerous_insecure_transport.
  for (const char* key : {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}) {
    auto allowed = update::read_updater_settings({{"endpoints", endpoints}, {"pubkey", "k"}, {key, true}});
    ASSERT_TRUE(allowed) << key;
    EXPECT_TRUE(allowed->dangerous_insecure_transport);
  }
}

// Each case pairs a section with its exact message; the fourth case shows that giving both
// spellings of one switch is a duplicate, reported under the camelCase name.
TEST(UpdaterSettings, ReportsMalformedSections) {
  struct Case {
    json section;
    std::string error;
  } cases[] = {
      {{{"endpoints", {"https://a.example"}}}, "missing field `pubkey`"},
      {{{"pubkey", 5}}, "invalid type: integer `5`, expected a string"},
      {{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
      {{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", true}, {"dangerous-accept-invalid-certs", true}},
       "duplicate field `dangerousAcceptInvalidCerts`"},
  };
  for (const auto& c : cases) {
    auto settings = update::read_updater_settings(c.section);
    ASSERT_FALSE(settings) << c.section.dump();
    EXPECT_EQ(settings.error().message, c.error) << c.section.dump();
  }
  // An unparseable URL only has to fail; its message is not pinned.
  auto bad_url = update::read_updater_settings({{"endpoints", {"not a url"}}, {"pubkey", "k"}});
  EXPECT_FALSE(bad_url);
}

}  // namespace
