/*
 * Checks semantic version parsing, printing and the three comparisons. Parsing tests pin the
 * accepted grammar, and printing back must reproduce it byte for byte. The exact error texts are
 * also checked. Comparison tests run the semver.org chain over every ordered pair, then a table of
 * build-metadata tie-breaks in both directions. Every version goes through the helper v, which
 * records a parse failure without ending the test.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// On failure this returns a default-constructed Version, so the calling check still runs, but
// against that default. The streamed message is evaluated only when EXPECT_TRUE fails.
Version v(std::string_view text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error().message;
  return parsed.value_or(Version{});
}

TEST(SemverParse, AcceptsValidFormsAndPrintsThemBack) {
  // The round trip shows that leading zeros in build identifiers such as "01" survive printing. It
  // also shows that 18446744073709551615, the largest std::uint64_t, is accepted in all three
  // numbers.
  for (std::string_view text : std::initializer_list<std::string_view> {"0.0.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1",
                                "1.0.0-0A.is.legal", "1.0.0-x-y-z.--", "1.0.0-0", "1.0.0+build.01",
                                "1.0.0-rc.1+build.1-2", "1.0.0+0.build.001",
                                "18446744073709551615.18446744073709551615.18446744073709551615"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
  // Pre-release and build parts are split on dots and kept as strings, even numeric ones like
  // "11".
  Version parsed = v("1.2.3-beta.11+exp.sha.5114f85");
  EXPECT_EQ(parsed.major, 1u);
  EXPECT_EQ(parsed.minor, 2u);
  EXPECT_EQ(parsed.patch, 3u);
  EXPECT_EQ(parsed.pre, (std::vector<std::string>{"beta", "11"}));
  EXPECT_EQ(parsed.build, (std::vector<std::string>{"exp", "sha", "5114f85"}));
}

TEST(SemverParse, RejectsInvalidForms) {
  // Rejected texts include numeric parts with leading zeros and a numeric pre-release "01" (the
  // alphanumeric "0A" above is allowed). Also rejected: empty identifiers, a second '+', an
  // underscore or non-ASCII bytes, 18446744073709551616 (one past the uint64 maximum), and a
  // trailing NUL counted in the view length of 6.
  for (std::string_view text : std::initializer_list<std::string_view>
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3", " 1.2.3", "1.2.3 ",
        "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3-a.", "1.2.3+", "1.2.3+a..b", "1.2.3+a.",
        "1.2.3-a+b+c", "1.2.3-a_b", "1.2.3-\xc3\xa9", "18446744073709551616.0.0", "1.2.-3",
        "1..3", "a.b.c", "1.2.3-+", std::string_view("1.2.3\0", 6)}) {
    auto parsed = parse_version(text);
    EXPECT_FALSE(parsed) << "accepted: " << text;
    // The message is read only for a failed parse, because EXPECT_FALSE lets the loop go on.
    if (!parsed) {
      EXPECT_FALSE(parsed.error().message.empty());
    }
  }
}

TEST(SemverParse, ErrorsSayWhatWentWrong) {
  EXPECT_EQ(parse_version("01.0.0").error().message, "invalid leading zero in major version number");
  EXPECT_EQ(parse_version("1.0").error().message,
            "unexpected end of input after minor version number");
  EXPECT_EQ(parse_version("1.0.0-01").error().message,
            "invalid leading zero in pre-release identifier");
  EXPECT_EQ(parse_version("v1.0.0").error().message,
            "unexpected character 'v' while parsing major version number");
  EXPECT_EQ(parse_version("1.0.0+a..b").error().message, "empty identifier segment in build metadata");
}

// The precedence chain from semver.org, lowest first.
TEST(SemverCompare, PrecedenceFollowsSemverOrgExamples) {
  const std::vector<std::string_view> ascending = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "2.0.0", "2.1.0", "2.1.1", "10.0.0"};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      // Comparing the indices gives the std::strong_ordering each pair must produce, equal for a
      // version against itself. None of these carries build metadata, so compare_with_build must
      // agree with compare_precedence.
      auto expected = i <=> j;
      EXPECT_EQ(compare_precedence(v(ascending[i]), v(ascending[j])), expected)
          << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(compare_with_build(v(ascending[i]), v(ascending[j])), expected)
          << ascending[i] << " vs " << ascending[j];
    }
  }
}

TEST(SemverCompare, PrecedenceIgnoresBuildAndComparesLongNumbers) {
  EXPECT_EQ(compare_precedence(v("1.0.0+a"), v("1.0.0+b")), std::strong_ordering::equal);
  // Numeric pre-release identifiers are compared by value even past 64 bits: 23 digits against 5.
  EXPECT_EQ(compare_precedence(v("1.0.0-99999999999999999999999"), v("1.0.0-99999")),
            std::strong_ordering::greater);
  // In precedence a numeric identifier ranks below an alphanumeric one.
  EXPECT_EQ(compare_precedence(v("1.0.0-1"), v("1.0.0-a")), std::strong_ordering::less);
}

// A pair where lower must compare less than higher under compare_with_build.
struct BuildCase {
  std::string_view lower;
  std::string_view higher;
};

// Build metadata as the last tie-break of the update decision.
TEST(SemverCompare, BuildMetadataDecidesLast) {
  // "+999" is below the zero-padded "+…1000" because value 999 < 1000 decides before length.
  // "1.0.0-rc.1+9" is below "1.0.0" because pre-release precedence decides before any build
  // metadata.
  const BuildCase cases[] = {
      {"1.0.0", "1.0.0+0"},           // no build metadata is the smallest
      {"1.0.0+1", "1.0.0+2"},
      {"1.0.0+2", "1.0.0+10"},        // numeric by value, not by bytes
      {"1.0.0+1", "1.0.0+01"},        // equal value: more leading zeros is greater
      {"1.0.0+01", "1.0.0+001"},
      {"1.0.0+0", "1.0.0+00"},
      {"1.0.0+001", "1.0.0+2"},       // value decides before zeros
      {"1.0.0+9", "1.0.0+a"},         // numeric below alphanumeric
      {"1.0.0+1", "1.0.0+1-a"},
      {"1.0.0+A", "1.0.0+a"},         // bytes
      {"1.0.0+a", "1.0.0+ab"},
      {"1.0.0+a", "1.0.0+a.0"},       // more identifiers is greater
      {"1.0.0+a.b", "1.0.0+a.c"},
      {"1.0.0+99999999999999999999998", "1.0.0+99999999999999999999999"},
      {"1.0.0+999", "1.0.0+0000000000000000000001000"},
      {"1.0.0-rc.1+9", "1.0.0"},      // precedence first
      {"0.21.0+1", "0.21.0+2"},
      {"0.21.0-beta.1", "0.21.0"},
  };
  for (const auto& c : cases) {
    // Both orders are checked, so the comparison must be antisymmetric for each pair.
    EXPECT_EQ(compare_with_build(v(c.lower), v(c.higher)), std::strong_ordering::less)
        << c.lower << " < " << c.higher;
    EXPECT_EQ(compare_with_build(v(c.higher), v(c.lower)), std::strong_ordering::greater)
        << c.higher << " > " << c.lower;
  }
  // Identical metadata with leading zeros compares equal.
  EXPECT_EQ(compare_with_build(v("1.0.0+a.01"), v("1.0.0+a.01")), std::strong_ordering::equal);
}

TEST(SemverCompare, DiffersSeesEveryPart) {
  EXPECT_FALSE(differs(v("1.0.0-a.1+b.01"), v("1.0.0-a.1+b.01")));
  // Equal numeric value is not enough: differs compares the text of every part, so "1" and "01"
  // differ.
  EXPECT_TRUE(differs(v("1.0.0+1"), v("1.0.0+01")));
  EXPECT_TRUE(differs(v("1.0.0"), v("1.0.0+0")));
  EXPECT_TRUE(differs(v("1.0.0-a"), v("1.0.0")));
  EXPECT_TRUE(differs(v("1.0.1"), v("1.0.0")));
  EXPECT_TRUE(differs(v("0.20.0"), v("0.21.0")));
}

}  // namespace
}  // namespace base
