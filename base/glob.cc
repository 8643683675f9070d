/*
 * Compiles a glob pattern into tokens and matches whole strings against them by Unicode code
 * point. Pattern and text go through the same UTF-8 decoding, so an invalid byte in either becomes
 * one code point in the surrogate range and still matches itself. compile folds adjacent "*" into
 * one token and turns each bracket expression into a list of inclusive ranges; matches walks text
 * and tokens together, backing up only to the latest "*".
 */
#include "base/glob.h"

#include <algorithm>

namespace base {
namespace {

// Decodes UTF-8; a byte that does not start a valid sequence becomes
// U+DC00 + byte, which no valid sequence produces.
std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto b0 = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation byte or any other byte gives 0, which is invalid.
    std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    char32_t cp = 0;
    bool valid = len != 0 && i + len <= text.size();
    if (valid) {
      cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
      for (std::size_t k = 1; k < len && valid; ++k) {
        auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) valid = false;
        cp = (cp << 6) | (b & 0x3F);
      }
      // Overlong forms, values past U+10FFFF and surrogates are refused; e.g. C0 80 decodes to 0,
      // below 0x80, so it is invalid.
      static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
      if (valid && (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
        valid = false;
      }
    }
    if (valid) {
      out.push_back(cp);
      i += len;
    } else {
      // Only one byte is consumed, so the following bytes are decoded afresh.
      out.push_back(0xDC00 + b0);
      ++i;
    }
  }
  return out;
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
  std::vector<char32_t> cps = decode_utf8(pattern);
  Glob glob;
  glob.pattern_ = std::string(pattern);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t c = cps[i];
    Token token;
    if (c == '*') {
      if (!glob.tokens_.empty() && glob.tokens_.back().kind == Token::Kind::any_run) continue;
      token.kind = Token::Kind::any_run;
    } else if (c == '?') {
      token.kind = Token::Kind::any_char;
    } else if (c == '[') {
      std::size_t open = i;
      std::size_t j = i + 1;
      token.kind = Token::Kind::char_class;
      if (j < cps.size() && cps[j] == '!') {
        token.negated = true;
        ++j;
      }
      std::size_t first = j;
      bool closed = false;
      while (j < cps.size()) {
        char32_t lo = cps[j];
        // A "]" right after "[" or "[!" is a member, not the end, so "[]]" matches "]".
        if (lo == ']' && j != first) {
          closed = true;
          break;
        }
        // A "-" just before "]" is taken literally, so "[a-]" holds "a" and "-".
        if (j + 2 < cps.size() && cps[j + 1] == '-' && cps[j + 2] != ']') {
          char32_t hi = cps[j + 2];
          if (hi < lo) {
            return fail("invalid range in character class at position " + std::to_string(open));
          }
          token.ranges.emplace_back(lo, hi);
          j += 3;
        } else {
          token.ranges.emplace_back(lo, lo);
          ++j;
        }
      }
      if (!closed) {
        return fail("unclosed character class at position " + std::to_string(open));
      }
      // i now rests on the closing "]", which the loop's increment steps past.
      i = j;
    } else {
      token.ch = c;
    }
    glob.tokens_.push_back(std::move(token));
  }
  return glob;
}

bool Glob::token_matches(const Token& token, char32_t c) {
  switch (token.kind) {
    case Token::Kind::literal:
      return token.ch == c;
    case Token::Kind::any_char:
      return true;
    case Token::Kind::char_class: {
      bool in = std::any_of(token.ranges.begin(), token.ranges.end(),
                            [c](const auto& r) { return r.first <= c && c <= r.second; });
      return in != token.negated;
    }
    case Token::Kind::any_run:
      break;
  }
  return false;
}

bool Glob::matches(std::string_view text) const {
  std::vector<char32_t> cps = decode_utf8(text);
  // Greedy match with one backtrack point: the latest "*" and where it began.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = tokens_.size();
  std::size_t star_text = 0;
  while (t < cps.size()) {
    if (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) {
      star = p++;
      star_text = t;
    } else if (p < tokens_.size() && token_matches(tokens_[p], cps[t])) {
      ++p;
      ++t;
    } else if (star != tokens_.size()) {
      p = star + 1;
      // Backtracks: the latest "*" takes one more character and matching resumes after it; e.g.
      // "*b" on "ab" fails on "a", then retries from "b" and succeeds.
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Token::Kind::any_run) ++p;
  return p == tokens_.size();
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  auto glob = Glob::compile(pattern);
  return glob && glob->matches(text);
}

}  // namespace base
