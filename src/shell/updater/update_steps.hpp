#pragma once
// The updater's steps, free of the command channel: look for a newer release at the endpoints,
// fetch a release and verify it, and check the package form before it is installed.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/config/semver.hpp"
#include "shell/updater/http_client.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/updater_config.hpp"

namespace zerovo::shell::updater {

// The endpoints are asked in order; the first that answers with a manifest decides. An answer
// "204 No Content" means no update. The release is given only when its version ranks above
// `current` and its download URL passes the transport rules; the error is the last endpoint's.
std::expected<std::optional<UpdateRelease>, std::string> check_for_update(
    const UpdaterConfig& config, std::string_view target, const SemVer& current,
    std::string_view user_agent);

// What a download is checked against besides the signature.
struct DownloadRules {
  std::string user_agent;
  SemVer running;  // the package must be newer than this
  std::chrono::seconds speed_window = kDownloadSpeedWindow;
};

struct DownloadProgress {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(size_t chunk_length)> chunk;
  std::function<void()> finished;  // all bytes arrived (before they are verified)
};

// Fetches the release, verifies its signature with the configured key, then reads the
// package's own version, which must be the release's and newer than the running one. Bytes
// that fail a check are dropped; only verified bytes are returned.
std::expected<std::vector<uint8_t>, std::string> download_verified(
    const UpdateRelease& release, const UpdaterConfig& config, const DownloadRules& rules,
    const DownloadProgress& progress);

// Updates are Debian packages: an ar archive whose first member is "debian-binary".
bool is_debian_package(std::span<const uint8_t> bytes);

// The name the package gets while it is installed: "mirelo-zerovo-<version>.deb".
std::string package_file_name(const UpdateRelease& release);

}  // namespace zerovo::shell::updater
