#pragma once
// Semantic versions (Semantic Versioning 2.0.0): parsing and the parts of one version.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zerovo::shell {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;     // without the leading "-"; empty when none
  std::string build_metadata;  // without the leading "+"; empty when none

  std::string to_string() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" strictly: no leading zeros in numeric parts,
// no empty identifiers, identifiers of [0-9A-Za-z-] only. The error text names the problem.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

// Precedence as Semantic Versioning 2.0.0 defines it: major, minor and patch numerically; a
// version with a pre-release comes before the same version without one; pre-release
// identifiers compare one by one (numeric ones numerically and before alphanumeric ones,
// alphanumeric ones in ASCII order; more identifiers win when all before are equal). Build
// metadata is ignored, so "1.0.0+a" and "1.0.0+b" are equivalent.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace zerovo::shell
