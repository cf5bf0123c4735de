// The package's own version, read from real Debian packages built by dpkg-deb, and the rule
// that the updater applies to it.

#include "shell/updater/package_version.hpp"

#include <gtest/gtest.h>

#include "shell/updater/package_identity.hpp"
#include "updater_fixture.hpp"

namespace zerovo::shell::updater {
namespace {

// The span borrows the string's bytes, so the string must outlive each use of it.
std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// value() throws on text that is not a semantic version, so only valid versions are passed.
SemVer version(std::string_view text) {
  return parse_semver(text).value();
}

TEST(PackageVersion, IsReadFromTheControlFileWhateverTheCompression) {
  testing::TempFolder work;
  // "none" builds an uncompressed package, so the control file must be found through each
  // compression and without any.
  for (const char* compression : {"gzip", "xz", "zstd", "none"}) {
    const std::string package =
        testing::build_debian_package(work.path(), "0.2.0~beta.1", "payload", compression);
    auto read = debian_package_version(bytes_of(package));
    ASSERT_TRUE(read) << compression << ": " << read.error();
    // The version comes back as the control file writes it, with Debian's tilde, not converted.
    EXPECT_EQ(*read, "0.2.0~beta.1") << compression;
  }
}

TEST(PackageVersion, BytesThatHoldNoVersionAreRefused) {
  // An ar archive holding only its debian-binary member: the package start is valid, but no
  // control archive follows.
  const std::string no_control =
      "!<arch>\ndebian-binary   0           0     0     100644  4         `\n2.0\n";
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"just some signed bytes", "the update is not a Debian package"},
      {"", "the update is not a Debian package"},
      {no_control, "the update package has no control archive"},
      // An ar archive whose first member is followed by no member header.
      {testing::debian_package_bytes(std::string(5000, 'p')), "the update is not a Debian package"},
  };
  for (const Case& c : cases) {
    auto read = debian_package_version(bytes_of(c.bytes));
    ASSERT_FALSE(read) << c.error;
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST(PackageVersion, DebianSpellingsOfASemanticVersion) {
  struct Case {
    const char* debian;
    const char* semver;  // nothing: refused
  };
  // Debian's tilde becomes the prerelease hyphen; an epoch, a two-part version, a "v" prefix and a
  // second tilde are refused.
  const Case cases[] = {
      {"0.2.0", "0.2.0"},
      {"0.2.0~beta.1", "0.2.0-beta.1"},
      {"0.2.0-beta.1", "0.2.0-beta.1"},
      {"1.0.0+build.5", "1.0.0+build.5"},
      {"1:0.2.0", nullptr},
      {"0.2", nullptr},
      {"v0.2.0", nullptr},
      {"0.2.0~beta~1", nullptr},
  };
  for (const Case& c : cases) {
    auto read = semver_of_debian_version(c.debian);
    ASSERT_EQ(read.has_value(), c.semver != nullptr) << c.debian;
    if (read) {
      EXPECT_EQ(read->to_string(), c.semver) << c.debian;
    }
  }
}

TEST(PackageVersion, OnlyTheReleasesOwnVersionNewerThanTheRunningOneIsAccepted) {
  testing::TempFolder work;
  struct Case {
    const char* package;
    const char* release;
    const char* running;
    const char* error;  // nothing: accepted
  };
  // The package must hold exactly the release's version, build metadata included, so 0.2.0 does
  // not match 0.2.0+other; it must also be newer than the running version, compared by number, so
  // 0.1.3 is older than 0.1.21 although it sorts after it as text.
  const Case cases[] = {
      {"0.2.0", "0.2.0", "0.1.21", nullptr},
      {"0.2.0~rc.1", "0.2.0-rc.1", "0.1.21", nullptr},
      {"0.1.0", "0.2.0", "0.1.21", "the update package is version 0.1.0, not the release's 0.2.0"},
      {"0.2.1", "0.2.0", "0.1.21", "the update package is version 0.2.1, not the release's 0.2.0"},
      {"0.2.0", "0.2.0+other", "0.1.21",
       "the update package is version 0.2.0, not the release's 0.2.0+other"},
      {"0.1.21", "0.1.21", "0.1.21",
       "the update package's version 0.1.21 is not newer than the running version 0.1.21"},
      {"0.1.3", "0.1.3", "0.1.21",
       "the update package's version 0.1.3 is not newer than the running version 0.1.21"},
  };
  for (const Case& c : cases) {
    const std::string package = testing::build_debian_package(work.path(), c.package, "p");
    // Release and running versions are given as parsed semantic versions; only the package side is
    // read from bytes.
    auto checked = check_package_version(bytes_of(package), version(c.release), version(c.running));
    if (c.error == nullptr) {
      EXPECT_TRUE(checked) << c.package << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.package;
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

TEST(PackageIdentity, RelationFieldsAreReadForEveryNamedPackage) {
  using shell::updater::related_package_names;
  using Names = std::vector<std::string>;
  // Names come back in order, without version constraints, :arch qualifiers, architecture lists,
  // build profiles or whitespace; each alternative after | counts as its own name, and empty text
  // gives none.
  EXPECT_EQ(related_package_names(""), Names{});
  EXPECT_EQ(related_package_names("a"), Names{"a"});
  EXPECT_EQ(related_package_names("a (>= 1.0), b:any (<< 2) | c [amd64 arm64] <!nocheck>,  d"),
            (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(related_package_names("libfoo,\n mirelo-zerovo:amd64"),
            (Names{"libfoo", "mirelo-zerovo"}));
  // A name that merely starts with another is kept whole and distinct.
  EXPECT_EQ(related_package_names("mirelo-zerovo-legacy, mirelo"),
            (Names{"mirelo-zerovo-legacy", "mirelo"}));
}

}  // namespace
}  // namespace zerovo::shell::updater
