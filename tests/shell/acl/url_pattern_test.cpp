/*
 * Tests that UrlPattern::compile keeps its source text and splits it into components, turning a
 * missing or empty path, search or hash into "*". Scheme, host and port must match exactly, with
 * the host compared case-insensitively and the scheme's default port implied. matches checks a URL
 * against each component, and compile refuses text it cannot parse or does not support.
 */
#include "shell/acl/url_pattern.hpp"

#include <gtest/gtest.h>

namespace zerovo::shell {
namespace {

TEST(UrlPattern, WholeHostPatternMatchesAnyPathQueryAndFragmentOfThatHostOnly) {
  auto p = UrlPattern::compile("https://app.example/**");
  ASSERT_TRUE(p.has_value()) << p.error();
  // text() gives back the source exactly as given.
  EXPECT_EQ(p->text(), "https://app.example/**");
  struct Case {
    const char* url;
    bool match;
  };
  // "APP.example:443" matches because the host ignores case and 443 is the https default. A
  // trailing dot, a credential prefix, or the host appearing only in the path or query all fail,
  // because the parsed host must equal the pattern's host.
  const Case cases[] = {
      {"https://app.example/", true},
      {"https://app.example", true},
      {"https://app.example/library/42?tab=all#top", true},
      {"https://APP.example:443/x", true},
      {"http://app.example/", false},                           // downgrade
      {"wss://app.example/", false},                            // other scheme
      {"https://app.example:8443/", false},                     // non-default port
      {"https://app.example.evil.test/", false},                // host followed by another domain
      {"https://sub.app.example/", false},                      // a subdomain
      {"https://evil.test/app.example/", false},                // host inside the path
      {"https://evil.test/?next=https://app.example/", false},  // host inside the query
      {"https://app.example@evil.test/", false},                // host as credentials
      {"https://app.example./", false},                         // trailing dot: another host name
      {"not a url", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p->matches(std::string_view(c.url)), c.match) << c.url;
  }
}

TEST(UrlPattern, MissingOrEmptyComponentsBecomeWildcards) {
  struct Case {
    const char* text;
    const char* pathname;
    const char* search;
    const char* hash;
  };
  // A bare "/" path, an empty search after "?" and an empty hash after "#" all become "*"; given
  // values such as "x=1" are kept without their "?" or "#". No port appears in the source, so the
  // port stays empty.
  const Case cases[] = {
      {"https://h.example", "*", "*", "*"},
      {"https://h.example/", "*", "*", "*"},
      {"https://h.example/?#", "*", "*", "*"},
      {"https://h.example/app/*?x=1#y", "/app/*", "x=1", "y"},
  };
  for (const Case& c : cases) {
    auto p = UrlPattern::compile(c.text);
    ASSERT_TRUE(p.has_value()) << c.text;
    EXPECT_EQ(p->components().pathname, c.pathname) << c.text;
    EXPECT_EQ(p->components().search, c.search) << c.text;
    EXPECT_EQ(p->components().hash, c.hash) << c.text;
    EXPECT_EQ(p->components().port, "") << c.text;
  }
  auto fixed = UrlPattern::compile("https://h.example/app/*?x=1");
  ASSERT_TRUE(fixed);
  EXPECT_TRUE(fixed->matches(std::string_view("https://h.example/app/a?x=1#anything")));
  EXPECT_FALSE(fixed->matches(std::string_view("https://h.example/app/a?x=2")));
  EXPECT_FALSE(fixed->matches(std::string_view("https://h.example/other?x=1")));
}

TEST(UrlPattern, ExplicitPortMatchesOnlyThatPort) {
  auto p = UrlPattern::compile("https://localhost:47443/**");
  ASSERT_TRUE(p);
  // A URL without a port means 443 for https, so it does not match the explicit 47443; neither
  // does 47444.
  EXPECT_TRUE(p->matches(std::string_view("https://localhost:47443/x")));
  EXPECT_FALSE(p->matches(std::string_view("https://localhost/x")));
  EXPECT_FALSE(p->matches(std::string_view("https://localhost:47444/x")));
}

TEST(UrlPattern, RefusesWhatItCannotCompile) {
  // Refused are: no scheme or host; ftp; port 99999 or an empty port; credentials; ":id" or
  // "(a|b)" in the path; a space in the host.
  for (const char* text : {"", "https://", "app.example/**", "https:/app.example", "ftp://h/*",
                           "https://h.example:99999/", "https://h.example:/", "https://u@h/",
                           "https://h.example/:id", "https://h.example/(a|b)", "https://h ex/"}) {
    EXPECT_FALSE(UrlPattern::compile(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace zerovo::shell
