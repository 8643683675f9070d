// Parser behaviour the web-platform data does not show: raw bytes, the record API.

#include <gtest/gtest.h>

#include <string>

#include "base/url.h"

namespace {

using namespace std::string_literals;

// Gives the serialised URL on success, or the error message prefixed with "FAIL: ", so a single
// string comparison covers both outcomes and a mismatch shows the parser's reason.
std::string href_of(std::string_view input) {
  auto url = base::parse_url(input);
  return url ? url->href() : "FAIL: " + url.error().message;
}

// One parameter of the RawBytes suite. An empty href marks an input that must fail, so no case can
// expect an empty serialisation from a successful parse.
struct HrefCase {
  std::string input;
  std::string href;  // "" when the input must fail
};

// Shows a case by its input, with bytes outside printable ASCII as \xNN.
void PrintTo(const HrefCase& c, std::ostream* out) {
  // Indexed by a nibble: for byte 0xc3, byte >> 4 is 12, which selects 'c', and byte & 15 is 3, so
  // the case prints as \xc3.
  static constexpr char hex[] = "0123456789abcdef";
  // Iterating as unsigned char keeps bytes from 0x80 upwards non-negative, so the range test works
  // and both shifts index hex within 0..15.
  for (unsigned char byte : c.input) {
    // Only 0x20 through 0x7e print as themselves. NUL, tab, the other control bytes and 0x7f are
    // all escaped, so a failing case stays readable on one line.
    if (byte >= 0x20 && byte < 0x7f) {
      *out << static_cast<char>(byte);
    } else {
      *out << "\\x" << hex[byte >> 4] << hex[byte & 15];
    }
  }
}

// Has no members. It exists so that TEST_P and INSTANTIATE_TEST_SUITE_P can bind HrefCase
// parameters, which gtest names through PrintTo above.
class RawBytes : public testing::TestWithParam<HrefCase> {};

TEST_P(RawBytes, ParseAsExpected) {
  const auto& c = GetParam();
  auto url = base::parse_url(c.input);
  // gtest evaluates the streamed text only when an assertion fails, so url->href() is reached only
  // when a value exists, and url.error() only when none does.
  if (c.href.empty()) {
    ASSERT_FALSE(url.has_value()) << url->href();
    // A refusal must also explain itself: an empty error message counts as a test failure.
    EXPECT_FALSE(url.error().message.empty());
  } else {
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->href(), c.href);
  }
}

// Inputs holding NUL use the s suffix because a plain literal would end at the first NUL; "\0"s is
// one byte while "" is empty. The cases show that leading and trailing NULs are trimmed and that
// NULs inside the path, query or fragment become %00. A NUL in a special or non-special host,
// whether raw or as %00, fails the parse, and so does one in the scheme.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8AndNul, RawBytes,
    testing::Values(
        // Ill-formed UTF-8 reads as U+FFFD, one per maximal invalid subpart.
        HrefCase{"https://example.com/\xff", "https://example.com/%EF%BF%BD"},
        HrefCase{"https://example.com/a\xe2\x82", "https://example.com/a%EF%BF%BD"},
        HrefCase{"https://example.com/\xed\xa0\x80", "https://example.com/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
        HrefCase{"https://example.com/?q=\xc0\xaf#\x80", "https://example.com/?q=%EF%BF%BD%EF%BF%BD#%EF%BF%BD"},
        // Bytes are decoded before tabs are removed, so a tab splits a sequence.
        HrefCase{"https://example.com/\xc3\t\xa9", "https://example.com/%EF%BF%BD%EF%BF%BD"},
        HrefCase{"https://example.com/\xc3\xa9", "https://example.com/%C3%A9"},
        HrefCase{"foo://h\xffst/", "foo://h%EF%BF%BDst/"},
        HrefCase{"sc:\xfe", "sc:%EF%BF%BD"},
        HrefCase{"https://user\xff@example.com/", "https://user%EF%BF%BD@example.com/"},
        // U+FFFD is not allowed in a domain, raw or percent-encoded.
        HrefCase{"https://exa\xffmple.com/", ""},
        HrefCase{"https://exa%ffmple.com/", ""},
        HrefCase{"https://exa%c3mple.com/", ""},
        // NUL bytes.
        HrefCase{"\0https://example.com/\0"s, "https://example.com/"},
        HrefCase{"https://example.com/a\0b?c\0d#e\0f"s, "https://example.com/a%00b?c%00d#e%00f"},
        HrefCase{"https://exa\0mple.com/"s, ""},
        HrefCase{"https://exa%00mple.com/"s, ""},
        HrefCase{"foo://exa\0mple/"s, ""},
        HrefCase{"ht\0tp://example.com/"s, ""},
        HrefCase{"\0"s, ""},
        HrefCase{"", ""}));

// Traced: the scheme and host are lowercased, "." is dropped from /a/./b/../c, and ".." pops "b",
// leaving /a/c. Port 8443 is kept because it is not the https default, so host_component() joins
// it to the host.
TEST(UrlRecord, ComponentsOfAFullUrl) {
  auto url = base::parse_url("HTTPS://u:p@Example.COM:8443/a/./b/../c?x=1#frag");
  ASSERT_TRUE(url.has_value()) << url.error().message;
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/c");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "frag");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());
  EXPECT_EQ(url->host_component(), "example.com:8443");
  EXPECT_EQ(url->href(), "https://u:p@example.com:8443/a/c?x=1#frag");
  EXPECT_EQ(url->href_without_fragment(), "https://u:p@example.com:8443/a/c?x=1");
}

// A present but empty query or fragment is stored as "" and serialised as "?" and "#". An absent
// one is nullopt and writes nothing, which is why the two records compare unequal.
TEST(UrlRecord, EmptyQueryAndFragmentDifferFromAbsentOnes) {
  auto empty = base::parse_url("https://example.com/?#");
  auto absent = base::parse_url("https://example.com/");
  ASSERT_TRUE(empty && absent);
  EXPECT_EQ(empty->query, "");
  EXPECT_EQ(empty->fragment, "");
  EXPECT_EQ(empty->search(), "");
  EXPECT_EQ(empty->hash(), "");
  EXPECT_EQ(empty->href(), "https://example.com/?#");
  EXPECT_FALSE(absent->query.has_value());
  EXPECT_FALSE(absent->fragment.has_value());
  EXPECT_NE(*empty, *absent);
}

// A port equal to the scheme's default is dropped at parse time. "0443" is read numerically as
// 443, and for http that is not the default, so it stays. port_or_known_default() fills in the
// default only when the scheme has one; file, foo and other non-special schemes get nullopt.
TEST(UrlRecord, PortOrKnownDefault) {
  struct Case {
    const char* input;
    std::optional<std::uint16_t> port, port_or_default;
  };
  const Case cases[] = {
      {"https://example.com/", std::nullopt, 443},
      {"https://example.com:443/", std::nullopt, 443},
      {"http://example.com:80/", std::nullopt, 80},
      {"http://example.com:0443/", 443, 443},
      {"ws://example.com/", std::nullopt, 80},
      {"wss://example.com:8443/", 8443, 8443},
      {"ftp://example.com/", std::nullopt, 21},
      {"file:///etc/hosts", std::nullopt, std::nullopt},
      {"foo://example.com:80/", 80, 80},
      {"foo://example.com/", std::nullopt, std::nullopt},
      {"qorval://open/chat", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = base::parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->port, c.port) << c.input;
    EXPECT_EQ(url->port_or_known_default(), c.port_or_default) << c.input;
  }
}

// The origin keeps only the scheme, host and a non-default port; "127.1" is normalised to
// 127.0.0.1. A blob URL takes its inner URL's origin when that is https, and gives "null" for a
// file URL or an unparseable rest. File, data and the other non-special schemes also give "null".
TEST(UrlRecord, Origin) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://u:p@Example.com:443/a?b#c", "https://example.com"},
      {"http://example.com:8080/", "http://example.com:8080"},
      {"wss://[::1]:9000/", "wss://[::1]:9000"},
      {"ftp://127.1/", "ftp://127.0.0.1"},
      {"blob:https://example.com:444/uuid", "https://example.com:444"},
      {"blob:file:///x", "null"},
      {"blob:not a url", "null"},
      {"file:///etc/hosts", "null"},
      {"data:text/plain,hi", "null"},
      {"qorval://open/chat", "null"},
  };
  for (const auto& [input, origin] : cases) {
    auto url = base::parse_url(input);
    ASSERT_TRUE(url.has_value()) << input;
    EXPECT_EQ(url->origin(), origin) << input;
  }
}

TEST(UrlRecord, PathSegments) {
  auto hierarchical = base::parse_url("https://example.com/a/%2F/b/");
  auto opaque = base::parse_url("mailto:someone@example.com");
  auto empty = base::parse_url("foo://host");
  ASSERT_TRUE(hierarchical && opaque && empty);
  EXPECT_EQ(hierarchical->path_segments(), (std::vector<std::string_view>{"a", "%2F", "b", ""}));
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_EQ(opaque->pathname(), "someone@example.com");
  EXPECT_TRUE(opaque->path_segments().empty());
  EXPECT_TRUE(empty->path_segments().empty());
  EXPECT_EQ(empty->pathname(), "");
}

// A base given as a record pointer or as text resolves alike. ".." from /app/index.html climbs to
// the root, and the base's query and fragment are not carried over. A relative input fails with no
// base, with a null base, and with a base text that does not parse.
TEST(ParseUrl, ResolvesAgainstABaseGivenAsRecordOrText) {
  auto base_url = base::parse_url("https://chat.example.com/app/index.html?x#y");
  ASSERT_TRUE(base_url.has_value());
  auto from_record = base::parse_url("../img/a.png", &*base_url);
  auto from_text = base::parse_url("../img/a.png", std::string_view("https://chat.example.com/app/index.html?x#y"));
  ASSERT_TRUE(from_record && from_text);
  EXPECT_EQ(from_record->href(), "https://chat.example.com/img/a.png");
  EXPECT_EQ(*from_record, *from_text);
  EXPECT_FALSE(base::parse_url("a", std::string_view("not a url")).has_value());
  EXPECT_FALSE(base::parse_url("a").has_value());
  EXPECT_FALSE(base::parse_url("a", nullptr).has_value());
}

TEST(ParseUrl, LargeInputsStayLinear) {
  std::string many_segments = "https://example.com";
  // Each "/a/.." pushes a segment and pops it again, so 100000 pairs leave only the root path. The
  // test checks results only, with no time limit.
  for (int i = 0; i < 100000; ++i) many_segments += "/a/..";
  auto url = base::parse_url(many_segments);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "https://example.com/");

  const std::string long_host = "https://" + std::string(1 << 20, 'a') + ".com/";
  auto host = base::parse_url(long_host);
  ASSERT_TRUE(host.has_value());
  // 1 << 20 is 1048576 letters; adding ".com" gives a hostname of 1048580 characters.
  EXPECT_EQ(host->hostname().size(), (1u << 20) + 4);

  // Ten thousand nines are far beyond 65535, so the port is refused.
  EXPECT_FALSE(base::parse_url("http://example.com:" + std::string(10000, '9') + "/").has_value());
  // Leading zeros add nothing: the port reads as 80, the http default, so it is dropped from the
  // href.
  EXPECT_EQ(href_of("http://example.com:" + std::string(10000, '0') + "80/"), "http://example.com/");
}

}  // namespace
