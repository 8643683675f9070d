// Host parsing pieces: IPv4 number forms, IPv6 compression, domain to ASCII.

#include <gtest/gtest.h>

#include <string>

#include "base/url.h"
#include "base/url_host.h"

namespace {

using base::url_host::parse_host;

// Maps a parse failure to "FAIL", so each case can be written as a pair of strings.
std::string host_of(std::string_view input, bool opaque = false) {
  auto host = parse_host(input, opaque);
  return host ? *host : "FAIL";
}

TEST(HostParser, Ipv4NumberForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"0177.0.0.01", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"0X7F000001", "127.0.0.1"},
      {"4294967295", "255.255.255.255"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x", "0.0.0.0"},
      {"1.0x", "1.0.0.0"},
      {"1.65535", "1.0.255.255"},
      {"1.2.65536", "FAIL"},
      {"4294967296", "FAIL"},
      {"0x100000000", "FAIL"},
      {"256.0.0.1", "FAIL"},
      {"1.2.3.4..", "1.2.3.4.."},  // the last label is empty, so it is a domain
      {"1.2.3.4..", "1.2.3.4.."},  // the last label is empty, so it is a domain
      {"09", "FAIL"},
      {"1..2", "FAIL"},
      {"a.0x1g", "a.0x1g"},
      {"foo.09", "FAIL"},
      {"foo.1", "FAIL"},
      {"1.foo", "1.foo"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(host_of(input), expected) << input;
  // Thousands of digits neither overflow nor pass.
  EXPECT_EQ(host_of(std::string(5000, '9')), "FAIL");
  EXPECT_EQ(host_of("0x" + std::string(5000, 'f')), "FAIL");
  EXPECT_EQ(host_of("0x" + std::string(5000, '0') + "1"), "0.0.0.1");
}

TEST(HostParser, EndsInANumber) {
  // True when the last label, ignoring one trailing dot, is all decimal digits, or "0x" followed
  // by hex digits or nothing; "a.." has an empty last label and is false.
  const std::pair<const char*, bool> cases[] = {
      {"1", true},    {"a.1", true},  {"a.1.", true},    {"a.0x", true},  {"a.0xAf", true},
      {"a.0xg", false}, {"a.b", false}, {".", false},     {"a..", false},  {"1.a", false},
      {"a.1a", false},  {"a.x1", false}, {"a.-1", false},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(base::url_host::ends_in_a_number(input), expected) << input;
}

TEST(HostParser, Ipv6) {
  const std::pair<const char*, const char*> cases[] = {
      {"[0:0:0:0:0:0:0:1]", "[::1]"},
      {"[0:0:1:0:0:0:0:1]", "[0:0:1::1]"},
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},  // the first of equal runs
      {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},  // a single zero is not compressed
      {"[1::]", "[1::]"},
      {"[::]", "[::]"},
      {"[ABCD::0DEF]", "[abcd::def]"},
      {"[::1.2.3.4]", "[::102:304]"},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
      {"[1:2:3:4:5:6:1.2.3.4]", "[1:2:3:4:5:6:102:304]"},
      {"[1:2:3:4:5:6:7:1.2.3.4]", "FAIL"},
      {"[::1.2.3]", "FAIL"},
      {"[::1.2.3.4.5]", "FAIL"},
      {"[::01.2.3.4]", "FAIL"},
      {"[::256.2.3.4]", "FAIL"},
      {"[1:2:3:4:5:6:7:8:9]", "FAIL"},
      {"[1:2:3:4:5:6:7]", "FAIL"},
      {"[1::2::3]", "FAIL"},
      {"[:1]", "FAIL"},
      {"[1:]", "FAIL"},
      {"[12345::]", "FAIL"},
      {"[::1", "FAIL"},
      {"[]", "FAIL"},
      {"[", "FAIL"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(host_of(input), expected) << input;
    // Bracketed IPv6 hosts must give the same result whether or not the host is opaque.
    EXPECT_EQ(host_of(input, true), expected) << input << " (opaque)";
  }
}

TEST(HostParser, OpaqueHosts) {
  // Opaque hosts keep their case, percent-encode non-ASCII bytes, leave invalid escapes alone and
  // may be empty, but a space or "|" is rejected.
  EXPECT_EQ(host_of("ExAmple", true), "ExAmple");
  EXPECT_EQ(host_of("h\xc3\xa9st", true), "h%C3%A9st");
  EXPECT_EQ(host_of("a%zz", true), "a%zz");
  EXPECT_EQ(host_of("", true), "");
  EXPECT_EQ(host_of("a b", true), "FAIL");
  EXPECT_EQ(host_of("a|b", true), "FAIL");
}

TEST(DomainToAscii, LenientAndStrict) {
  struct Case {
    const char* input;
    const char* lenient;
    const char* strict;
  };
  const Case cases[] = {
      {"Example.COM", "example.com", "example.com"},
      {"B\xc3\xbc" "cher.de", "xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"a_b.com", "a_b.com", "FAIL"},             // STD3 rules only when strict
      {"-x.com", "-x.com", "FAIL"},               // hyphen checks only when strict
      {"x..com", "x..com", "FAIL"},               // DNS length checks only when strict
      {"xn--a", "xn--a", "FAIL"},                 // invalid Punycode
      {"\xe2\x80\x8d.example", "FAIL", "FAIL"},  // joiner without context
      {"\xef\xbf\xbd.com", "FAIL", "FAIL"},      // U+FFFD
      {"\xff.com", "FAIL", "FAIL"},               // ill-formed UTF-8 reads as U+FFFD
      {"", "FAIL", "FAIL"},
  };
  for (const auto& c : cases) {
    auto lenient = base::domain_to_ascii(c.input);
    auto strict = base::domain_to_ascii(c.input, true);
    EXPECT_EQ(lenient ? *lenient : "FAIL", c.lenient) << c.input;
    EXPECT_EQ(strict ? *strict : "FAIL", c.strict) << c.input;
  }
  // A 64-character label exceeds the DNS label limit, so only the strict mode rejects it.
  const std::string long_label(64, 'a');
  EXPECT_TRUE(base::domain_to_ascii(long_label + ".com").has_value());
  EXPECT_FALSE(base::domain_to_ascii(long_label + ".com", true).has_value());
}

}  // namespace
