#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace base {

// A glob pattern matched against a whole string, case-sensitively.
//   *      any run of characters, "/" included ("**" is the same as "*")
//   ?      exactly one character
//   [abc]  one character of the set; ranges as [a-z]; [!abc] negates.
//          "]" is a member when it comes first, "-" when first or last.
// There is no escape character: write [*], [?] or [[] for a literal one.
// Characters are Unicode code points; bytes that are not valid UTF-8 stand for
// themselves.
class Glob {
 public:
  [[nodiscard]] static Result<Glob> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct Token {
    enum class Kind { literal, any_char, any_run, char_class };
    Kind kind = Kind::literal;
    char32_t ch = 0;                                   // literal
    bool negated = false;                              // char_class
    std::vector<std::pair<char32_t, char32_t>> ranges;  // char_class, inclusive
  };

  Glob() = default;
  static bool token_matches(const Token& token, char32_t c);

  std::string pattern_;
  std::vector<Token> tokens_;
};

// Convenience: an invalid pattern matches nothing.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace base
