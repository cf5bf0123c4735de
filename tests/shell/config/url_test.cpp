/*
 * Tests `parse_url` through its `href()` serialisation, its host and origin, and its refusals,
 * along with `percent_decode`. Parsing lowercases the scheme and host, drops default ports,
 * resolves dot segments and escapes spaces. It reads backslashes as slashes and trims outer
 * whitespace. A look-alike URL must keep its real host. The decoder must refuse broken escapes and
 * an escaped NUL.
 */
#include "shell/config/url.hpp"

#include <gtest/gtest.h>

namespace zerovo::shell {
namespace {

TEST(UrlParse, SerialisesLikeTheUrlStandard) {
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"https://app.example/", "https://app.example/"},
      {"https://app.example", "https://app.example/"},
      {"HTTPS://App.Example:443/a/./b/../c?q=1#frag", "https://app.example/a/c?q=1#frag"},
      {"https://app.example:8443/x", "https://app.example:8443/x"},
      {"http://app.example:80/", "http://app.example/"},
      {"https://user:pw@app.example/", "https://user:pw@app.example/"},
      {"https://app.example/a b", "https://app.example/a%20b"},
      {"https:\\\\app.example\\p", "https://app.example/p"},
      {"  https://app.example/\t ", "https://app.example/"},
      {"https://127.0.0.1:47443/", "https://127.0.0.1:47443/"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"zerovo://localhost/bootstrap.html", "zerovo://localhost/bootstrap.html"},
      {"zerovo://LocalHost/a/../offline.html", "zerovo://localhost/offline.html"},
      {"zerovo://ipc", "zerovo://ipc"},
      {"https:///app.example/x", "https://app.example/x"},  // extra slashes are skipped
  };
  for (const Case& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error();
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

TEST(UrlParse, KeepsTheRealHostOfLookAlikeUrls) {
  // The part before '@' is user info and not the host. In the second URL the allowed name sits
  // only in the path and query, and the origin is scheme and host with no trailing slash.
  auto a = parse_url("https://app.example@evil.example/");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->host, "evil.example");
  auto b = parse_url("https://evil.example/app.example?u=https://app.example/");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->host, "evil.example");
  EXPECT_EQ(b->origin(), "https://evil.example");
}

TEST(UrlParse, RefusesBadSchemesHostsAndPorts) {
  for (const char* text :
       {"", "app.example/x", "/relative", "1http://x/", "https://", "https://exa mple/",
        "https://ex%41mple/", "https://app.example:99999/", "https://app.example:12ab/",
        "https://app..example/", "https://bücher.example/", "https://[::1/", "zerovo://a b/",
        "zerovo://h:x/", "https://256.1.1.1/", "https://1.2.3/"}) {
    // Refused inputs include: no scheme or a scheme starting with a digit, an empty host, a space
    // or escape in the host, a port above 65535 or with letters, an empty label, a non-ASCII host,
    // an unclosed bracket, a 256 octet, and a three-part dotted number.
    EXPECT_FALSE(parse_url(text).has_value()) << text;
  }
}

// One decoder serves the pages' paths and the command channel's names.
TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnesAndNul) {
  // Hex digits are taken in either case ("%7c"), '+' is left as '+', and empty input decodes to
  // empty output.
  const std::pair<std::string_view, std::string_view> decoded[] = {
      {"/index.html", "/index.html"},
      {"/a%20b", "/a b"},
      {"plugin%3Aapp%7cversion", "plugin:app|version"},
      {"%C3%A9+%2F", "\xC3\xA9+/"},
      {"%25", "%"},
      {"", ""},
  };
  for (const auto& [text, expected] : decoded) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(percent_decode(text).has_value());
    EXPECT_EQ(*percent_decode(text), expected);
  }
  // Refused inputs: a '%' with fewer than two hex digits after it, non-hex digits, an escaped NUL
  // anywhere in the text, and "%%41", where the first '%' is not followed by hex.
  for (std::string_view bad : {"%", "%4", "a%4", "%zz", "%g1", "%00", "/x%00.html", "%%41"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(percent_decode(bad).has_value());
  }
}

}  // namespace
}  // namespace zerovo::shell
