/*
 * Tests `parse_semver`, its round trip through `to_string`, and `compare_precedence`. Valid forms
 * must reproduce their text exactly, so parsing keeps every part unchanged. Malformed strings must
 * be refused. A ladder of versions checks the ordering of every pair, and build metadata is shown
 * to leave the ordering unchanged.
 */
#include "shell/config/semver.hpp"

#include <gtest/gtest.h>

namespace zerovo::shell {
namespace {

// Each case lists the numeric fields and the pre-release and build text, with "" for an absent
// part. The `to_string` check requires the output to be the exact input text.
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
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RefusesMalformedVersions) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
        "1.2.3+", "1.2.3+a_b", "v1.2.3", " 1.2.3", "1.2.x", "99999999999999999999.0.0"}) {
    // Refused inputs include: fewer or more than three numbers, leading zeros in numbers or
    // numeric pre-release identifiers, an empty identifier or suffix, '_' in build metadata, a
    // prefix or leading space, and a major beyond the uint64_t range.
    EXPECT_FALSE(parse_semver(text).has_value()) << text;
  }
}

TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
  // Each version ranks below the next one (the ladder of the SemVer 2.0.0 text and more).
  const char* const ladder[] = {"0.1.3",          "0.1.21",
                                "0.2.0",          "1.0.0-alpha",
                                "1.0.0-alpha.1",  "1.0.0-alpha.2",
                                "1.0.0-alpha.10", "1.0.0-alpha.beta",
                                "1.0.0-beta",     "1.0.0-beta.2",
                                "1.0.0-beta.11",  "1.0.0-rc.1",
                                "1.0.0",          "1.0.1",
                                "1.1.0",          "2.0.0",
                                "10.0.0",         "18446744073709551615.0.0"};
  // Every ordered pair is compared, itself included, against the order of the indexes: 18 entries
  // give 324 checks. For example, 0.1.3 < 0.1.21 shows numbers compare by value. alpha.2 <
  // alpha.10 shows the same for numeric identifiers. alpha.1 < alpha.beta puts numeric before
  // alphanumeric, and rc.1 < 1.0.0 puts a pre-release below its release.
  for (size_t i = 0; i < std::size(ladder); ++i) {
    for (size_t j = 0; j < std::size(ladder); ++j) {
      auto a = parse_semver(ladder[i]);
      auto b = parse_semver(ladder[j]);
      ASSERT_TRUE(a && b) << ladder[i] << " / " << ladder[j];
      EXPECT_EQ(compare_precedence(*a, *b), i <=> j) << ladder[i] << " vs " << ladder[j];
    }
  }
}

TEST(SemVer, BuildMetadataDoesNotChangePrecedence) {
  const std::pair<const char*, const char*> equal[] = {
      {"1.0.0+a", "1.0.0+b"}, {"1.0.0", "1.0.0+build.7"}, {"1.0.0-rc.1+x", "1.0.0-rc.1"}};
  for (const auto& [left, right] : equal) {
    // The parse results are dereferenced unchecked, so every string in this table must be a valid
    // version.
    EXPECT_EQ(compare_precedence(*parse_semver(left), *parse_semver(right)),
              std::strong_ordering::equal)
        << left << " vs " << right;
  }
}

}  // namespace
}  // namespace zerovo::shell
