/*
 * Compiles glob text into a token list and matches strings against it byte by byte. compile turns
 * each plain character, escape or bracket class into one token and merges runs of "*" into a
 * single any_run token. matches hands the tokens to wildcard_match_items, which is told which
 * tokens are runs and tests every other token against one character through token_matches. Compile
 * errors quote the pattern text and give the reason.
 */
#include "shell/acl/glob.hpp"

#include "shell/acl/wildcard.hpp"

namespace zerovo::shell {
namespace {

using Token = GlobPattern::Token;

// any_run never matches a single character here; runs are handled by wildcard_match_items through
// its run callback.
bool token_matches(const Token& t, char c) {
  switch (t.kind) {
    case Token::Kind::literal:
      return t.ch == c;
    case Token::Kind::any_char:
      return true;
    case Token::Kind::char_class: {
      bool in = false;
      for (auto [lo, hi] : t.ranges) {
        if (c >= lo && c <= hi) {
          in = true;
          break;
        }
      }
      // Negation flips membership: "[!a-c]" matches 'd' but not 'b'.
      return in != t.negated;
    }
    case Token::Kind::any_run:
      return false;
  }
  return false;
}

}  // namespace

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view text) {
  GlobPattern p;
  p.text_ = std::string(text);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '*') {
      // Consecutive stars collapse, so "a**b" becomes literal, any_run, literal, the same tokens
      // as "a*b".
      if (p.tokens_.empty() || p.tokens_.back().kind != Token::Kind::any_run) {
        p.tokens_.push_back({Token::Kind::any_run});
      }
    } else if (c == '?') {
      p.tokens_.push_back({Token::Kind::any_char});
    } else if (c == '\\') {
      if (i + 1 >= text.size()) {
        return std::unexpected("invalid glob pattern \"" + p.text_ + "\": dangling escape");
      }
      // The escaped character becomes a literal, so "\*" matches only '*'.
      p.tokens_.push_back({Token::Kind::literal, text[++i]});
    } else if (c == '[') {
      Token t{Token::Kind::char_class};
      size_t j = i + 1;
      if (j < text.size() && (text[j] == '!' || text[j] == '^')) {
        t.negated = true;
        ++j;
      }
      bool closed = false;
      bool first = true;
      while (j < text.size()) {
        char lo = text[j];
        // A ']' right after "[" or "[!" is a member, not the end: "[]a]" matches ']' or 'a'.
        if (lo == ']' && !first) {
          closed = true;
          break;
        }
        first = false;
        // A '-' followed by ']' is taken literally: "[a-]" holds 'a' and '-'.
        if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
          char hi = text[j + 2];
          // Reversed ranges such as "[z-a]" are rejected.
          if (hi < lo) {
            return std::unexpected("invalid glob pattern \"" + p.text_ + "\": invalid range");
          }
          t.ranges.emplace_back(lo, hi);
          j += 3;
        } else {
          t.ranges.emplace_back(lo, lo);
          ++j;
        }
      }
      if (!closed) {
        return std::unexpected("invalid glob pattern \"" + p.text_ +
                               "\": unclosed character class");
      }
      p.tokens_.push_back(std::move(t));
      // This leaves i on the closing ']', and the loop's increment moves past it.
      i = j;
    } else {
      p.tokens_.push_back({Token::Kind::literal, c});
    }
  }
  return p;
}

bool GlobPattern::matches(std::string_view s) const {
  return wildcard_match_items(
      tokens_.size(), [&](size_t i) { return tokens_[i].kind == Token::Kind::any_run; },
      [&](size_t i, char c) { return token_matches(tokens_[i], c); }, s);
}

}  // namespace zerovo::shell
