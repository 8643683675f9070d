/*
 * Tests the update checker end to end against a local HTTP or HTTPS test server, whose routes
 * serve manifests, status codes, redirects, slow frames and oversized bodies. Each check builds a
 * checker from a list of endpoints and options, runs check_for_update, and reads one of three
 * outcomes: an error, no update, or an offer. The fixture's recorded requests show which endpoints
 * were contacted, and so how far the checker walked the list before one answer decided. Proxy,
 * stall and TLS cases also cover the request settings that reach the HTTP layer.
 */
#include <gtest/gtest.h>

#include "test_server.h"
#include "test_support.h"
#include "update/checker.h"

namespace {

using namespace update_test;
using nlohmann::json;

// Target "linux", arch "x86_64" and bundle type "app" fill the {{target}}, {{arch}} and
// {{bundle_type}} placeholders. They also give the static-manifest fallback keys
// "linux-x86_64-app" and then "linux-x86_64".
const update::Platform linux_x64{"linux", "x86_64", "app"};

// Builds a flat manifest with version, url and signature at the top level and no platforms map, so
// no platform key lookup takes place. The url and signature are fixed, and the checker tests only
// compare the version.
std::string dynamic_manifest(const std::string& version) {
  return json{{"version", version}, {"url", "http://127.0.0.1:9/package.tar.gz"}, {"signature", "c2ln"}}.dump();
}

// EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions returning
// void. The executable path's parent directory becomes the offer's install_location, as the offer
// test shows.
update::UpdateChecker make_checker(const update::UpdaterSettings& settings,
                                   const std::string& running = "0.21.0",
                                   update::CheckOptions options = {}) {
  auto version = base::parse_version(running);
  EXPECT_TRUE(version);
  auto checker = update::make_update_checker(settings, *version, std::move(options), linux_x64,
                                             "/opt/qorval/qorval");
  EXPECT_TRUE(checker) << checker.error().message;
  return *checker;
}

// The result is an error, nullopt when nothing is offered, or the offered update.
base::Result<std::optional<update::AvailableUpdate>> check(const std::vector<std::string>& endpoints,
                                                           const std::string& running = "0.21.0",
                                                           update::CheckOptions options = {}) {
  return update::check_for_update(make_checker(local_settings(endpoints), running, std::move(options)));
}

// "/missing" is deliberately left unrouted, so it answers with a 404. `refused` points at a port
// from refused_port() so that connecting to it fails.
class CheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = TestServer::http();
    server->route("/valid", Reply{.body = dynamic_manifest("1.0.0")});
    server->route("/missing-version", Reply{.body = R"({"url":"http://x/p","signature":"s"})"});
    server->route("/not-json", Reply{.body = "<html>release</html>", .content_type = "text/html"});
    server->route("/no-content", Reply{.status = 204});
    refused = "http://127.0.0.1:" + std::to_string(refused_port()) + "/latest.json";
  }
  // Counts recorded requests whose target matches exactly, to prove whether a later endpoint in
  // the list was contacted.
  std::size_t asked(const std::string& target) const {
    std::size_t count = 0;
    for (const auto& request : server->requests()) count += request.target == target;
    return count;
  }
  std::unique_ptr<TestServer> server;
  std::string refused;
};

// The cases show which answers let the checker go on to the next endpoint. A refused connection, a
// 404 and a manifest lacking `version` do. A 204 and an unreadable body do not, and each decides
// at once. When every endpoint fails, a connection or parse error from an earlier endpoint is
// reported in place of the generic message. Only a lone 404 gives the generic message.
TEST_F(CheckerTest, EndpointsAreAskedInOrderUntilOneDecides) {
  const std::string none_valid = "Could not fetch a valid release JSON from the remote";
  struct Case {
    std::vector<std::string> endpoints;
    std::string outcome;  // offered version, "none", or the error (a prefix for client errors)
  } cases[] = {
      {{refused, server->url("/valid")}, "1.0.0"},
      {{server->url("/missing"), server->url("/no-content")}, "none"},
      {{server->url("/no-content"), server->url("/valid")}, "none"},
      {{server->url("/missing")}, none_valid},
      {{refused, server->url("/missing")}, "error sending request for url (" + refused},
      {{server->url("/missing-version"), server->url("/valid")}, "1.0.0"},
      {{server->url("/missing-version")}, "missing field `version`"},
      {{server->url("/missing-version"), server->url("/missing")}, "missing field `version`"},
      {{server->url("/not-json"), server->url("/valid")}, "error decoding response body: "},
  };
  for (const auto& c : cases) {
    auto result = check(c.endpoints);
    // The error message, the offered version or "none" are mapped to one string, so that every
    // case compares the same way.
    std::string outcome = !result ? result.error().message : *result ? (*result)->version : "none";
    // A prefix match is used because client error texts end in details that depend on the URL or
    // the decoder.
    EXPECT_TRUE(outcome.starts_with(c.outcome)) << c.endpoints.front() << " -> " << outcome;
  }
  // Neither a 204 nor an unreadable body lets a later endpoint be asked.
  EXPECT_EQ(asked("/valid"), 2u);
}

// The placeholders are filled from the platform and the running version. "1.0.0+5" has its '+'
// percent-encoded as %2B in the path, which is why the route registered with a literal '+' is not
// the target checked.
TEST_F(CheckerTest, RequestCarriesTheRewrittenAddressAndHeaders) {
  server->route("/m/linux/x86_64/1.0.0+5", Reply{.body = dynamic_manifest("2.0.0")});
  auto plain = check({server->url("/m/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}")}, "1.0.0+5");
  ASSERT_TRUE(plain) << plain.error().message;
  ASSERT_TRUE(*plain);
  auto seen = server->requests().back();
  EXPECT_EQ(seen.target, "/m/linux/x86_64/1.0.0%2B5?b=app");
  EXPECT_EQ(seen.header("Accept"), "application/json");
  EXPECT_TRUE(seen.header("User-Agent").starts_with("qorval-updater/")) << seen.header("User-Agent");

  update::CheckOptions options;
  options.headers = {{"accept", "text/plain"}, {"X-Token", "t1"}};
  auto custom = check({server->url("/valid")}, "0.21.0", options);
  ASSERT_TRUE(custom);
  seen = server->requests().back();
  // Header names match case-insensitively. A caller's lowercase "accept" replaces the default
  // Accept instead of being sent next to it, so exactly one of the two spellings may appear.
  EXPECT_EQ(seen.headers.count("Accept") + seen.headers.count("accept"), 1u);
  EXPECT_EQ(seen.header("Accept"), "text/plain");
  EXPECT_EQ(seen.header("X-Token"), "t1");
  // The offer keeps the caller's headers, not the Accept of the check.
  EXPECT_EQ((*custom)->headers, options.headers);
}

// Under newer_only, an equal, older or prerelease version of the running one is not offered. A
// higher build-metadata number (+2 over +1) is offered, and leading 'v' characters are stripped,
// so "vv0.22.0" is offered as "0.22.0". Under any_different, an older version is offered but an
// identical one still is not.
TEST_F(CheckerTest, OffersOnlyStrictlyNewerVersionsUnlessDowngradesAreAllowed) {
  struct Case {
    std::string manifest_version, running;
    update::VersionRule rule;
    std::string offered;  // empty: no update
  } cases[] = {
      {"0.21.0", "0.21.0", update::VersionRule::newer_only, ""},
      {"0.20.9", "0.21.0", update::VersionRule::newer_only, ""},
      {"0.21.0-beta.1", "0.21.0", update::VersionRule::newer_only, ""},
      {"0.21.0+2", "0.21.0+1", update::VersionRule::newer_only, "0.21.0+2"},
      {"vv0.22.0", "0.21.0", update::VersionRule::newer_only, "0.22.0"},
      {"0.20.0", "0.21.0", update::VersionRule::any_different, "0.20.0"},
      {"0.21.0", "0.21.0", update::VersionRule::any_different, ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Each case gets its own path, so a route registered by an earlier case never answers a later
    // one.
    const std::string path = "/version/" + std::to_string(index++);
    server->route(path, Reply{.body = dynamic_manifest(c.manifest_version)});
    update::CheckOptions options;
    options.version_rule = c.rule;
    auto result = check({server->url(path)}, c.running, options);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(*result ? (*result)->version : "", c.offered) << c.manifest_version << " vs " << c.running;
  }
}

// The manifest's version equals the running one, so no update would be offered. The missing
// platform entry still fails the check, which shows the platform lookup happens before the version
// comparison.
TEST_F(CheckerTest, StaticManifestMustNameThisPlatformEvenWhenNothingIsOffered) {
  server->route("/mac-only", Reply{.body = R"({"version":"0.21.0","platforms":{
      "darwin-x86_64":{"url":"https://r/x","signature":"s"}}})"});
  auto result = check({server->url("/mac-only")});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in "
            "the response `platforms` object");
}

// The pub_date string is parsed into the Unix timestamp 1709281800. With no target set, {{target}}
// becomes "linux", and the platform entry comes from the fallback key "linux-x86_64" because no
// "linux-x86_64-app" key exists.
TEST_F(CheckerTest, OfferCarriesTheManifestAndTheRequestSettings) {
  const json manifest = {{"version", "v1.4.0"},
                         {"notes", "Faster start"},
                         {"pub_date", "2024-03-01T08:30:00Z"},
                         {"platforms",
                          {{"custom-key", {{"url", "https://r.example/custom.tar.gz"}, {"signature", "Y3VzdG9t"}}},
                           {"linux-x86_64", {{"url", "https://r.example/linux.tar.gz"}, {"signature", "bGludXg="}}}}}};
  server->route("/static/linux", Reply{.body = manifest.dump()});
  server->route("/static/custom-key", Reply{.body = manifest.dump()});

  update::CheckOptions options;
  options.timeout = std::chrono::milliseconds(5000);
  options.no_proxy = true;
  auto result = check({server->url("/static/{{target}}")}, "0.21.0", options);
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(*result);
  const auto& offer = **result;
  EXPECT_EQ(offer.current_version, "0.21.0");
  EXPECT_EQ(offer.version, "1.4.0");
  EXPECT_EQ(offer.notes, "Faster start");
  ASSERT_TRUE(offer.date);
  EXPECT_EQ(offer.date->unix_seconds, 1709281800);
  EXPECT_EQ(offer.target, "linux");
  EXPECT_EQ(offer.download_url.href(), "https://r.example/linux.tar.gz");
  EXPECT_EQ(offer.signature, "bGludXg=");
  EXPECT_EQ(offer.raw_manifest, manifest);
  EXPECT_EQ(offer.timeout, options.timeout);
  EXPECT_TRUE(offer.no_proxy);
  EXPECT_EQ(offer.settings.pubkey, test_pubkey());
  EXPECT_EQ(offer.install_location, std::filesystem::path("/opt/qorval"));

  // A target option replaces both the {{target}} substitution (now "/static/custom-key") and the
  // platform key, which is looked up verbatim without the arch suffix.
  options.target = "custom-key";
  auto overridden = check({server->url("/static/{{target}}")}, "0.21.0", options);
  ASSERT_TRUE(overridden) << overridden.error().message;
  EXPECT_EQ((*overridden)->target, "custom-key");
  EXPECT_EQ((*overridden)->signature, "Y3VzdG9t");

  // With an explicit target, no fallback list is tried, and the error names only that key.
  options.target = "absent-key";
  server->route("/static/absent-key", Reply{.body = manifest.dump()});
  auto absent = check({server->url("/static/{{target}}")}, "0.21.0", options);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message, "the platform `absent-key` was not found in the response `platforms` object");
}

// Routes /hop/0 through /hop/10 each redirect to the next hop. Starting at /hop/1 takes 10
// redirects to reach /hop/11 and succeeds. Starting at /hop/0 needs 11 redirects and fails with a
// client error.
TEST_F(CheckerTest, FollowsUpToTenRedirects) {
  for (int hop = 0; hop < 11; ++hop) {
    server->route("/hop/" + std::to_string(hop),
                  Reply{.status = 302, .headers = {{"Location", "/hop/" + std::to_string(hop + 1)}}});
  }
  server->route("/hop/11", Reply{.body = dynamic_manifest("3.0.0")});
  auto ten = check({server->url("/hop/1")});
  ASSERT_TRUE(ten) << ten.error().message;
  EXPECT_EQ((*ten)->version, "3.0.0");
  auto eleven = check({server->url("/hop/0")});
  ASSERT_FALSE(eleven);
  EXPECT_TRUE(eleven.error().message.starts_with("error sending request")) << eleven.error().message;
}

// The frames arrive 400 ms apart while the timeout is 150 ms, so the time-out fires while the body
// is still being delivered. It fails the whole check instead of moving on to "/valid".
TEST_F(CheckerTest, TimeOutWhileReadingTheBodyEndsTheCheck) {
  server->route("/slow", Reply{.frames = {"{\"version\":", "\"1.0.0\"}"}, .frame_delay = std::chrono::milliseconds(400)});
  update::CheckOptions options;
  options.timeout = std::chrono::milliseconds(150);
  auto result = check({server->url("/slow"), server->url("/valid")}, "0.21.0", options);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("error sending request")) << result.error().message;
  EXPECT_EQ(asked("/valid"), 0u);
}

// The padded body exceeds 1 MiB by more than 10 bytes. It is sent once with an announced length
// and once as two chunks with no announced length, so the limit must hold in both cases. Unlike an
// unreadable body, an oversized one lets the next endpoint be tried.
TEST_F(CheckerTest, AManifestLargerThanOneMebibyteIsNotRead) {
  const std::string padded = R"({"version":"1.0.0","url":"http://x/p","signature":"s","notes":")" +
                             std::string((1 << 20) + 10, 'n') + "\"}";
  for (bool announce : {true, false}) {
    SCOPED_TRACE(announce ? "announced" : "chunked");
    // In announced mode the whole body goes out with a length header. In chunked mode it is split
    // at 600000 bytes into two frames.
    server->route("/huge", Reply{.body = announce ? padded : "", .frames = announce ? std::vector<std::string>{}
                                     : std::vector<std::string>{padded.substr(0, 600000), padded.substr(600000)},
                                 .announce_length = announce});
    auto alone = check({server->url("/huge")});
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().message, "Could not fetch a valid release JSON from the remote");
    auto next = check({server->url("/huge"), server->url("/valid")});
    ASSERT_TRUE(next) << next.error().message;
    ASSERT_TRUE(*next);
    EXPECT_EQ((*next)->version, "1.0.0");
  }
}

// A transfer that stalls ends even without a configured time-out.
TEST_F(CheckerTest, AStalledTransferEnds) {
  // Nothing at all after the connection is accepted.
  server->route("/stalled", Reply{.frames = {"{\"version\":", "\"1.0.0\"}"},
                                  .frame_delay = std::chrono::milliseconds(3000)});
  // http_get is called directly with a 1 s stall limit. The callback accepts every chunk, so only
  // the stall detection can end the transfer.
  update::RequestSettings settings;
  settings.stall_timeout = std::chrono::seconds(1);
  const auto started = std::chrono::steady_clock::now();
  auto result = update::http_get(server->url("/stalled"), settings,
                                 [](const update::ResponseHead&, std::span<const std::uint8_t>) -> base::Result<void> { return {}; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "error sending request for url (" + server->url("/stalled") +
                                        "): the transfer stalled: less than one byte per second for 1 seconds");
  // The 2500 ms bound proves the request ended well before the second frame, which is due after
  // 3000 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
  EXPECT_EQ(update::default_stall_timeout, std::chrono::seconds(30));
}

// An unreachable proxy makes the request fail, which shows when a proxy was used. no_proxy
// bypasses both an explicit proxy and the http_proxy environment variable.
TEST_F(CheckerTest, ProxySettingsDecideTheRoute) {
  const std::string dead_proxy = "http://127.0.0.1:" + std::to_string(refused_port());
  update::CheckOptions through_proxy;
  through_proxy.proxy = dead_proxy;
  EXPECT_FALSE(check({server->url("/valid")}, "0.21.0", through_proxy));

  ::setenv("http_proxy", dead_proxy.c_str(), 1);
  // Both checks run while the variable is set, and it is unset before any assertion. An
  // early-returning ASSERT therefore cannot leave it set for later tests.
  auto from_environment = check({server->url("/valid")});
  update::CheckOptions direct;
  direct.no_proxy = true;
  auto without_proxy = check({server->url("/valid")}, "0.21.0", direct);
  ::unsetenv("http_proxy");
  EXPECT_FALSE(from_environment);
  ASSERT_TRUE(without_proxy) << without_proxy.error().message;
  EXPECT_EQ((*without_proxy)->version, "1.0.0");
}

// Construction rejects an empty endpoint list (with this exact message), a header name containing
// a space, a proxy that is not a URL, and a header value carrying CR LF.
TEST_F(CheckerTest, CheckerNeedsEndpointsAndValidHeaders) {
  auto version = base::parse_version("0.21.0").value();
  auto empty = update::make_update_checker(local_settings({}), version, {}, linux_x64, "/opt/q/q");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "Updater does not have any endpoints set.");

  update::CheckOptions bad_header;
  bad_header.headers = {{"Bad Name", "v"}};
  EXPECT_FALSE(update::make_update_checker(local_settings({server->url("/valid")}), version, bad_header,
                                           linux_x64, "/opt/q/q"));
  update::CheckOptions bad_proxy;
  bad_proxy.proxy = "not a proxy url";
  EXPECT_FALSE(update::make_update_checker(local_settings({server->url("/valid")}), version, bad_proxy,
                                           linux_x64, "/opt/q/q"));
  update::CheckOptions bad_value;
  bad_value.headers = {{"X-Ok", "line\r\nInjected: 1"}};
  EXPECT_FALSE(update::make_update_checker(local_settings({server->url("/valid")}), version, bad_value,
                                           linux_x64, "/opt/q/q"));
}

// Substituting "host:port" into the host leaves a URL that cannot be parsed. This ends the check
// without contacting the second endpoint.
TEST_F(CheckerTest, AnAddressThatNoLongerParsesEndsTheCheckAtOnce) {
  update::CheckOptions options;
  options.target = "host:port";
  auto result = check({"http://{{target}}/latest.json", server->url("/valid")}, "0.21.0", options);
  ASSERT_FALSE(result);
  EXPECT_EQ(asked("/valid"), 0u);
}

// The settings are built from a JSON section through read_updater_settings, so the two
// dangerousAccept flags are exercised through the same parsing the configuration uses.
class TlsCheckerTest : public ::testing::Test {
 protected:
  base::Result<std::optional<update::AvailableUpdate>> check_with(const TestServer& tls_server, bool certs,
                                                                  bool hostnames) {
    json section = {{"endpoints", {tls_server.url("/valid")}},
                    {"pubkey", test_pubkey()},
                    {"dangerousAcceptInvalidCerts", certs},
                    {"dangerousAcceptInvalidHostnames", hostnames}};
    return update::check_for_update(make_checker(update::read_updater_settings(section).value()));
  }
};

// The tls fixture certificate is rejected by strict checking and by relaxing hostnames alone, but
// accepted once invalid certificates are allowed. The wrong-host certificate additionally needs
// the hostname check relaxed.
TEST_F(TlsCheckerTest, CertificateChecksAreRelaxedOnlyWhenConfigured) {
  auto server = TestServer::https(fixture("tls.crt"), fixture("tls.key"));
  server->route("/valid", Reply{.body = dynamic_manifest("1.0.0")});
  auto strict = check_with(*server, false, false);
  ASSERT_FALSE(strict);
  EXPECT_TRUE(strict.error().message.starts_with("error sending request")) << strict.error().message;
  EXPECT_FALSE(check_with(*server, false, true));
  auto relaxed = check_with(*server, true, false);
  ASSERT_TRUE(relaxed) << relaxed.error().message;
  EXPECT_EQ((*relaxed)->version, "1.0.0");

  auto wrong_host = TestServer::https(fixture("wrong-host.crt"), fixture("wrong-host.key"));
  wrong_host->route("/valid", Reply{.body = dynamic_manifest("1.0.0")});
  EXPECT_FALSE(check_with(*wrong_host, true, false));
  auto both = check_with(*wrong_host, true, true);
  ASSERT_TRUE(both) << both.error().message;
}

}  // namespace
