/*
 * Checks how update::read_release_manifest reads strictly parsed JSON, which error texts it
 * reports, how select_platform_entry chooses a download entry, and how endpoint templates are
 * filled in. read expects success and returns the manifest. read_error returns the JSON parser's
 * or the manifest reader's message, or an empty string when reading succeeds, so cases can compare
 * text directly.
 */
#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "update/checker.h"
#include "update/manifest.h"

namespace {

using nlohmann::json;

// The target, arch and bundle kind fields yield the fallback keys "linux-x86_64-app" and then
// "linux-x86_64".
const update::Platform linux_x64{"linux", "x86_64", "app"};

update::ReleaseManifest read(const std::string& text) {
  auto parsed = base::parse_json_strict(text);
  EXPECT_TRUE(parsed) << text;
  auto manifest = update::read_release_manifest(*parsed);
  EXPECT_TRUE(manifest) << text << ": " << manifest.error().message;
  return *manifest;
}

std::string read_error(const std::string& text) {
  auto parsed = base::parse_json_strict(text);
  if (!parsed) return parsed.error().message;
  auto manifest = update::read_release_manifest(*parsed);
  return manifest ? "" : manifest.error().message;
}

TEST(ReleaseManifest, ReadsTheStaticAndDynamicForms) {
  // A version written "vv1.2.3-rc.1+b7" reads as "1.2.3-rc.1+b7". The top-level url "ignored" is
  // not a valid URL, yet reading succeeds because a platforms map is present.
  auto static_form = read(R"({"version":"vv1.2.3-rc.1+b7","notes":"fixes","pub_date":"2024-05-01T10:00:00+02:00",
    "url":"ignored", "platforms":{"linux-x86_64":{"url":"https://r.example/a.tar.gz","signature":"c2ln"}}})");
  EXPECT_EQ(static_form.version.to_string(), "1.2.3-rc.1+b7");
  EXPECT_EQ(static_form.notes, "fixes");
  ASSERT_TRUE(static_form.pub_date);
  // The +02:00 offset gives 2 × 3600 = 7200 seconds.
  EXPECT_EQ(static_form.pub_date->offset_seconds, 7200);
  ASSERT_TRUE(static_form.platforms);
  EXPECT_EQ(static_form.platforms->at("linux-x86_64").url.href(), "https://r.example/a.tar.gz");

  // "name" is accepted for the version, JSON null reads as absent for notes, pub_date and
  // platforms, an unknown "extra" field is tolerated, and a top-level url with a signature forms
  // the dynamic entry.
  auto dynamic_form = read(R"({"name":"2.0.0","notes":null,"pub_date":null,"platforms":null,
    "url":"https://r.example/b.tar.gz","signature":"c2ln","extra":[1,2]})");
  EXPECT_EQ(dynamic_form.version.to_string(), "2.0.0");
  EXPECT_FALSE(dynamic_form.notes);
  ASSERT_TRUE(dynamic_form.dynamic_entry);
  EXPECT_EQ(dynamic_form.dynamic_entry->signature, "c2ln");
}

// The cases show that "name" counts as the version field, so giving both is a duplicate. Without
// platforms, url and signature are each required. A two-part version, an invalid URL and a
// repeated key are rejected, though their texts are not fixed.
TEST(ReleaseManifest, ReportsInvalidManifestsWithTheReadersText) {
  struct Case {
    const char* manifest;
    const char* error;  // empty: any error
  } cases[] = {
      {R"({"url":"https://r/x","signature":"s"})", "missing field `version`"},
      {R"({"version":"1.0.0","name":"1.0.0","url":"https://r/x","signature":"s"})", "duplicate field `version`"},
      {R"({"version":"1.0.0","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"https://r/x"})", "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://r/x"}}})", "missing field `signature`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "missing field `url`"},
      {R"({"version":5,"url":"https://r/x","signature":"s"})", "invalid type: integer `5`, expected a string"},
      {R"({"version":"1.0","url":"https://r/x","signature":"s"})", ""},
      {R"({"version":"1.0.0","url":"not a url","signature":"s"})", ""},
      {R"({"version":"1.0.0","platforms":{},"platforms":{}})", ""},
  };
  for (const auto& c : cases) {
    const std::string error = read_error(c.manifest);
    EXPECT_FALSE(error.empty()) << c.manifest;
    if (*c.error != '\0') {
      EXPECT_EQ(error, c.error) << c.manifest;
    }
  }
  const std::string date_error =
      read_error(R"({"version":"1.0.0","pub_date":"yesterday","url":"https://r/x","signature":"s"})");
  // A bad pub_date yields a fixed prefix followed by a non-empty detail from the date parser.
  EXPECT_TRUE(date_error.starts_with("invalid value for `pub_date`: ")) << date_error;
  EXPECT_GT(date_error.size(), std::string("invalid value for `pub_date`: ").size());
}

// The bundle-kind key wins over the plain key, and keys match case-sensitively, since
// "Linux-x86_64-app" is not chosen. On failure, the error lists the fallback keys in order. An
// explicit platform overrides the fallbacks and names only itself when absent, and a dynamic
// manifest returns its own entry for any platform.
TEST(ReleaseManifest, PlatformSelectionPrefersTheBundleKindAndNamesWhatIsMissing) {
  auto both = read(R"({"version":"1.0.0","platforms":{
    "linux-x86_64-app":{"url":"https://r/app","signature":"a"},
    "linux-x86_64":{"url":"https://r/plain","signature":"p"}}})");
  EXPECT_EQ(update::select_platform_entry(both, std::nullopt, linux_x64)->signature, "a");

  auto plain = read(R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://r/plain","signature":"p"},
    "Linux-x86_64-app":{"url":"https://r/case","signature":"c"}}})");
  EXPECT_EQ(update::select_platform_entry(plain, std::nullopt, linux_x64)->signature, "p");

  auto other = read(R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"https://r/mac","signature":"m"}}})");
  auto missing = update::select_platform_entry(other, std::nullopt, linux_x64);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the "
            "response `platforms` object");
  EXPECT_EQ(update::select_platform_entry(other, "darwin-aarch64", linux_x64)->signature, "m");
  auto override_missing = update::select_platform_entry(other, "linux-x86_64", linux_x64);
  ASSERT_FALSE(override_missing);
  EXPECT_EQ(override_missing.error().message,
            "the platform `linux-x86_64` was not found in the response `platforms` object");

  auto mac = update::select_platform_entry(
      read(R"({"version":"1.0.0","platforms":{"darwin-aarch64-app":{"url":"https://r/m","signature":"m"}}})"),
      std::nullopt, update::macos_platform());
  EXPECT_TRUE(mac);

  auto dynamic = read(R"({"version":"1.0.0","url":"https://r/d","signature":"d"})");
  EXPECT_EQ(update::select_platform_entry(dynamic, "anything", linux_x64)->signature, "d");
}

TEST(EndpointTemplate, ReplacesVariablesInBothFormsWithTheEncodedVersion) {
  auto version = base::parse_version("1.0.0+5");
  ASSERT_TRUE(version);
  // The '+' of the build metadata is percent-encoded as %2B.
  EXPECT_EQ(update::encode_version_for_url(*version), "1.0.0%2B5");

  auto running = base::parse_version("0.21.0");
  const std::string encoded = update::encode_version_for_url(*running);
  auto endpoint = base::parse_url(
      "https://r.example/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}?t={{target}}&v={{current_version}}");
  ASSERT_TRUE(endpoint);
  // parse_url percent-encodes the braces in the path but not in the query, so rewrite_endpoint
  // must replace both the literal and the %7B%7B…%7D%7D forms of each variable.
  EXPECT_NE(endpoint->href().find("%7B%7Btarget%7D%7D"), std::string::npos);  // the parser encoded the path
  EXPECT_EQ(update::rewrite_endpoint(endpoint->href(), encoded, "linux", "x86_64", "app"),
            "https://r.example/linux/x86_64/0.21.0/app?t=linux&v=0.21.0");
  EXPECT_EQ(update::rewrite_endpoint("https://r/{{target}}/%7B%7Barch%7D%7D", encoded, "darwin", "aarch64", "app"),
            "https://r/darwin/aarch64");
}

}  // namespace
