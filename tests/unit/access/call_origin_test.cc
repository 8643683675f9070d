#include "config/call_origin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A parse failure fails the test, but a default-constructed Url is returned so the case still
// runs.
base::Url url(const std::string& text) {
  auto parsed = base::parse_url(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(base::Url{});
}

struct OriginCase {
  std::string frontend;
  std::string page;
  config::OriginKind expected;
};

class ClassifyOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(ClassifyOrigin, DecidesOwnOrForeign) {
  const auto& [frontend, page, expected] = GetParam();
  // Besides the kind, the result is expected to carry the page URL, compared by href.
  auto origin = config::classify_origin(url(page), url(frontend));
  EXPECT_EQ(origin.kind, expected) << page << " against " << frontend;
  EXPECT_EQ(origin.url.href(), url(page).href());
}

using enum config::OriginKind;

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyOrigin,
    testing::Values(
        // Same scheme, host and port as the front-end address, any path, query or fragment.
        OriginCase{"https://chat.example.com/", "https://chat.example.com/", own},
        OriginCase{"https://chat.example.com/", "https://chat.example.com/rooms/7?x=1#top", own},
        OriginCase{"https://chat.example.com/", "https://chat.example.com:443/", own},
        OriginCase{"https://chat.example.com/", "https://CHAT.Example.com/", own},
        OriginCase{"https://chat.example.com/", "https://user:pw@chat.example.com/", own},
        OriginCase{"http://127.0.0.1:47810/", "http://127.0.0.1:47810/index.html", own},
        // The shell's local-content origin.
        OriginCase{"https://chat.example.com/", "canopy://localhost", own},
        OriginCase{"https://chat.example.com/", "canopy://localhost/index.html", own},
        // Another scheme, port or host.
        OriginCase{"https://chat.example.com/", "http://chat.example.com/", foreign},
        OriginCase{"https://chat.example.com/", "https://chat.example.com:8443/", foreign},
        OriginCase{"http://127.0.0.1:47810/", "http://127.0.0.1:47811/", foreign},
        OriginCase{"http://127.0.0.1:47810/", "http://127.0.0.1/", foreign},
        OriginCase{"http://127.0.0.1:47810/", "http://localhost:47810/", foreign},
        OriginCase{"https://chat.example.com/", "https://example.com/", foreign},
        OriginCase{"https://chat.example.com/", "https://evil.chat.example.com/", foreign},
        OriginCase{"https://chat.example.com/", "https://chat.example.com.evil.test/", foreign},
        OriginCase{"https://chat.example.com/", "wss://chat.example.com/", foreign},
        // Look-alikes of the local-content origin and opaque pages.
        OriginCase{"https://chat.example.com/", "canopy://localhost.evil.test/", foreign},
        OriginCase{"https://chat.example.com/", "canopy://other/", foreign},
        OriginCase{"https://chat.example.com/", "https://localhost/", foreign},
        OriginCase{"https://chat.example.com/", "about:blank", foreign},
        OriginCase{"https://chat.example.com/", "data:text/html,hi", foreign},
        OriginCase{"https://chat.example.com/", "blob:https://chat.example.com/0d3c", foreign}));

}  // namespace
