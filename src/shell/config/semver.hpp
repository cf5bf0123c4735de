#pragma once
// Semantic versions (Semantic Versioning 2.0.0): parsing and the parts of one version.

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

}  // namespace zerovo::shell
