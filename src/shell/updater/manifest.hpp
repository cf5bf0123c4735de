#pragma once
// The update manifest that the endpoint serves:
//   {"version": "0.2.0", "notes": "...", "pub_date": "2025-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../app_0.2.0_amd64.deb",
//                                   "signature": "<base64 of the .minisig file>"}, ...}}
// and the release it offers to this machine's target.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/config/semver.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::shell::updater {

struct UpdateRelease {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string target;  // the platforms key it was taken from
  std::string url;
  std::string signature;  // base64 of the minisign signature file
  Json raw;               // the whole manifest, for the page
};

// The target this program was built for: "linux-" followed by the architecture
// (x86_64, aarch64, i686, armv7, riscv64).
std::string current_target();

// Reads the manifest text and takes the release for `target`. The URL is not checked here.
std::expected<UpdateRelease, std::string> parse_manifest(std::string_view text,
                                                         std::string_view target);

}  // namespace zerovo::shell::updater
