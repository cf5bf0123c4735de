/*
 * Checks that parse_semver splits a version into numeric major, minor and patch parts, an optional
 * pre-release after '-' and build metadata after '+', and that to_string gives the exact input
 * text back. It also checks that malformed forms are refused.
 */
#include "shell/config/semver.hpp"

#include <gtest/gtest.h>

namespace zerovo::shell {
namespace {

TEST(SemVer, ParsesReleaseAndPreReleaseForms) {
  struct Case {
    const char* text;
    uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
  const Case cases[] = {
      {"0.1.21", 0, 1, 21, "", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
      {"1.0.0-beta-2+exp.sha.5114f85", 1, 0, 0, "beta-2", "exp.sha.5114f85"},
      {"10.20.30", 10, 20, 30, "", ""},
  };
  for (const Case& c : cases) {
    auto v = parse_semver(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error();
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
    EXPECT_EQ(v->build_metadata, c.build) << c.text;
    // Printing the parsed version must reproduce the input text exactly, including the pre-release
    // and build parts.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

// Each text breaks one rule: a missing or extra part, a leading zero, an empty pre-release or
// build, an empty identifier, a disallowed character, a prefix or leading space, a non-number, or
// a major part too large for uint64_t.
TEST(SemVer, RefusesMalformedVersions) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
        "1.2.3+", "1.2.3+a_b", "v1.2.3", " 1.2.3", "1.2.x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace zerovo::shell
