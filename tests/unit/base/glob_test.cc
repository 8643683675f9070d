/*
 * Tests the glob matcher both through a compiled Glob and through the one-shot glob_matches, which
 * must agree on every case. A pattern must match the whole string, and '*' crosses '/'. '?' takes
 * one UTF-8 code point or one stray invalid byte. Bracket classes support ranges, '!' negation and
 * a leading literal ']'. Malformed patterns fail to compile with a message giving a position, and
 * a long chain of stars must finish without exponential backtracking.
 */
#include "base/glob.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// One pattern, one text and the expected result, checked by both ways of matching.
struct MatchCase {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

TEST(Glob, MatchesWholeStrings) {
  const MatchCase cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "Main", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "a/b/c", true},
      {"**", "x/y", true},
      {"a**b", "a/x/b", true},
      {"mailto:*", "mailto:a@b.c", true},
      {"tel:*", "tel:+123", true},
      {"https://*", "https://example.com/a/b?c#d", true},
      {"https://*", "http://example.com/", false},
      {"https://*", "HTTPS://example.com/", false},
      {"http://*", "https://example.com/", false},
      {"*.example.com", "a.b.example.com", true},
      {"*.example.com", "example.com", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "aXbY", false},
      {"*a", "bbbbba", true},
      {"a*", "b", false},
      {"*?", "", false},
      {"*?", "x", true},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"a?c", "a/c", true},
      {"?", "\xc3\xa9", true},          // one code point, two bytes
      {"??", "\xc3\xa9", false},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[!abc]", "d", true},
      {"[!abc]", "a", false},
      {"[!abc]", "", false},
      {"[a-z]", "m", true},
      {"[a-z]", "M", false},
      {"[a-cx-z]", "y", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[*]", "*", true},
      {"[*]", "x", false},
      {"[?]", "?", true},
      {"[[]", "[", true},
      {"[\xce\xb1-\xcf\x89]", "\xce\xbb", true},  // Greek alpha..omega holds lambda
      {"a]", "a]", true},
      {"a\xff", "a\xff", true},       // invalid UTF-8 stands for itself
      {"?", "\xff", true},
      {"a?", "a\xc3", true},
      {"\xc3", "\xc3\xa9", false},
  };
  for (const auto& c : cases) {
    auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern << ": " << glob.error().message;
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
    // The one-shot function must give the same answer as the compiled pattern.
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

TEST(Glob, RejectsMalformedPatterns) {
  // The reported position is the index of the opening '['. A reversed range reports the start of
  // its class too.
  EXPECT_EQ(Glob::compile("a[b").error().message, "unclosed character class at position 1");
  EXPECT_EQ(Glob::compile("[z-a]").error().message, "invalid range in character class at position 0");
  for (std::string_view pattern : std::initializer_list<std::string_view> {"[", "[abc", "[]", "[!]", "[!"}) {
    EXPECT_FALSE(Glob::compile(pattern)) << pattern;
    // glob_matches treats a pattern that does not compile as matching nothing, not even its own
    // text.
    EXPECT_FALSE(glob_matches(pattern, pattern)) << pattern;
  }
}

// Eight stars precede a 'b' that never occurs among 20000 'a's. Naive backtracking would try an
// enormous number of splits before failing.
TEST(Glob, ManyStarsDoNotBacktrackExponentially) {
  std::string text(20000, 'a');
  EXPECT_FALSE(glob_matches("*a*a*a*a*a*a*a*a*b", text));
  // With nine 'a' anchors and no 'b', the same shape matches.
  EXPECT_TRUE(glob_matches("*a*a*a*a*a*a*a*a*a", text));
}

}  // namespace
}  // namespace base
