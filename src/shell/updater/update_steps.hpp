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
#include "shell/updater/package_file.hpp"
#include "shell/updater/package_identity.hpp"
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
  SemVer running;                // the package must be newer than this
  InstalledIdentity installed;   // the package must be this one, for this architecture
  std::filesystem::path folder;  // where the package file is made (PackageFile::create)
  std::chrono::seconds speed_window = kDownloadSpeedWindow;
};

struct DownloadProgress {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(size_t chunk_length)> chunk;
  std::function<void()> finished;  // all bytes arrived (before they are verified)
};

// Fetches the release into a package file, verifies its signature with the configured key, then
// reads the package's control file: its version must be the release's and newer than the
// running one, and it must be the running program's package (check_package_identity). A file
// that fails a check is removed; only a verified package is returned.
std::expected<PackageFile, std::string> download_verified(const UpdateRelease& release,
                                                          const UpdaterConfig& config,
                                                          const DownloadRules& rules,
                                                          const DownloadProgress& progress);

// Updates are Debian packages: an ar archive whose first member is "debian-binary".
bool is_debian_package(std::span<const uint8_t> bytes);

// The name of the package file: "mirelo-zerovo-<version>.deb".
std::string package_file_name(const UpdateRelease& release);

}  // namespace zerovo::shell::updater
