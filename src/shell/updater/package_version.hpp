#pragma once
// The version a Debian package gives itself, read from the package's bytes: the "Version"
// field of the `control` file inside its control archive (the ar member control.tar, plain or
// compressed with gzip, xz or zstd). libarchive reads both archives from memory; nothing is
// written to disk and no program is run.
//
// A signed package may still be an older release served under a newer manifest: the updater
// installs a package only when its own version is the release's and newer than the running one.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/config/semver.hpp"

namespace zerovo::shell::updater {

// The text of the package's control file, or why it cannot be read.
std::expected<std::string, std::string> debian_control_text(std::span<const uint8_t> package);

// The value of a field of the control file's first paragraph (the name compares without regard
// to case; a folded field's lines are joined with a space), or nothing when the field is not there.
std::optional<std::string> control_field(std::string_view control, std::string_view field);

// The Version field's value, or why it cannot be read.
std::expected<std::string, std::string> debian_package_version(std::span<const uint8_t> package);

// A Debian version read as a semantic version: "0.2.0", "0.2.0-beta.1", or in the Debian
// spelling of a pre-release, "0.2.0~beta.1" (which Debian orders before "0.2.0", as semantic
// versions do). An epoch or anything else that is no semantic version is refused.
std::expected<SemVer, std::string> semver_of_debian_version(std::string_view version);

// Accepts the package when its version is the release's (the same semantic version, build
// metadata included) and ranks above the running version.
std::expected<void, std::string> check_package_version(std::span<const uint8_t> package,
                                                       const SemVer& release,
                                                       const SemVer& running);

}  // namespace zerovo::shell::updater
