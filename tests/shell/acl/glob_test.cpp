/*
 * Tests that GlobPattern matches whole labels case-sensitively, with * for any run, ? for exactly
 * one character, bracket sets with ! negation and ranges, and backslash escapes. It also tests
 * that compile refuses an unclosed bracket, a trailing backslash and a reversed range.
 */
#include "shell/acl/glob.hpp"

#include <gtest/gtest.h>

namespace zerovo::shell {
namespace {

TEST(GlobPattern, MatchesLabels) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  const Case cases[] = {
      {"main", "main", true},     {"main", "Main", false},   {"main", "main2", false},
      {"main", "mai", false},     {"main", "", false},       {"*", "", true},
      {"*", "anything", true},    {"main*", "main-2", true}, {"*-view", "a-view", true},
      {"m?in", "main", true},     {"m?in", "min", false},    {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false}, {"[a-c]x", "bx", true},    {"\\*", "*", true},
      {"\\*", "a", false},        {"a*b*c", "aXbYc", true},  {"a*b*c", "aXbY", false},
  };
  for (const Case& c : cases) {
    // Each pattern must compile before matching is checked, so a refusal stops the loop with the
    // pattern named.
    auto g = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(g.has_value()) << c.pattern;
    EXPECT_EQ(g->matches(c.label), c.match) << c.pattern << " vs " << c.label;
  }
}

TEST(GlobPattern, RefusesMalformedPatterns) {
  for (const char* text : {"[main", "main\\", "[z-a]"}) {
    EXPECT_FALSE(GlobPattern::compile(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace zerovo::shell
