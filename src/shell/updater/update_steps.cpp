/*
 * Carries the updater from finding a newer release to a verified package on disk. check_for_update
 * asks each endpoint through ask_endpoint, which fetches a manifest of at most one mebibyte,
 * parses it for the target and drops releases that are no newer or whose URL the transport policy
 * refuses. download_verified parses the signature, streams the package into a PackageFile and maps
 * it back from disk. It then checks the signature, the ar header, the version and the identity in
 * that order before it hands the file on.
 */
#include "shell/updater/update_steps.hpp"

#include <algorithm>

#include "shell/updater/http_client.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/package_version.hpp"

namespace zerovo::shell::updater {
namespace {

// These are the max_bytes caps for http_get: 1,048,576 bytes for a manifest and 1,073,741,824 for
// a package, computed in 64 bits.
constexpr uint64_t kManifestLimit = 1024 * 1024;
constexpr uint64_t kPackageLimit = uint64_t{1024} * 1024 * 1024;

std::expected<std::optional<UpdateRelease>, std::string> ask_endpoint(const std::string& endpoint,
                                                                      const UpdaterConfig& config,
                                                                      std::string_view target,
                                                                      const SemVer& current,
                                                                      std::string_view user_agent) {
  HttpGetOptions options{.policy = config.policy,
                         .what = "update endpoints",
                         .accept = "application/json",
                         .user_agent = std::string(user_agent),
                         .max_bytes = kManifestLimit,
                         .total_timeout = std::chrono::seconds(60)};
  auto response = http_get(endpoint, options);
  if (!response)
    return std::unexpected(response.error());
  // A 204 means "no update" and is decided before any body is read; check_for_update returns it
  // without asking later endpoints.
  if (response->status == 204)
    return std::nullopt;
  const std::string text(response->body.begin(), response->body.end());
  auto release = parse_manifest(text, target);
  if (!release)
    return std::unexpected(release.error());
  // Equal precedence counts as no update as well: a manifest naming 0.2.0 while 0.2.0 runs gives
  // nullopt and ends the search.
  if (compare_precedence(release->version, current) <= 0)
    return std::nullopt;
  if (auto url = check_transport(release->url, config.policy, "update downloads"); !url)
    return std::unexpected(url.error());
  return std::move(*release);
}

}  // namespace

std::expected<std::optional<UpdateRelease>, std::string> check_for_update(
    const UpdaterConfig& config, std::string_view target, const SemVer& current,
    std::string_view user_agent) {
  std::string last_error = "no update endpoint is configured";
  // An endpoint that errors is passed over and its message kept. Any answer, "no update" included,
  // stops the loop. With no endpoints the initial text is returned.
  for (const std::string& endpoint : config.endpoints) {
    auto answer = ask_endpoint(endpoint, config, target, current, user_agent);
    if (answer)
      return answer;
    last_error = answer.error();
  }
  return std::unexpected(last_error);
}

std::expected<PackageFile, std::string> download_verified(const UpdateRelease& release,
                                                          const UpdaterConfig& config,
                                                          const DownloadRules& rules,
                                                          const DownloadProgress& progress) {
  // A signature that cannot be read refuses the update before anything is fetched.
  auto signature = parse_signature(release.signature);
  if (!signature)
    return std::unexpected(signature.error());
  auto file = PackageFile::create(rules.folder, package_file_name(release));
  if (!file)
    return std::unexpected(file.error());
  // The body goes to the file through body_sink as it arrives, not into the response.
  HttpGetOptions options{
      .policy = config.policy,
      .what = "update downloads",
      .accept = "application/octet-stream",
      .user_agent = rules.user_agent,
      .max_bytes = kPackageLimit,
      .min_speed = kDownloadSpeedFloor,
      .speed_window = rules.speed_window,
      .on_start = progress.started,
      .on_chunk = progress.chunk,
      .body_sink = [&file](std::span<const uint8_t> bytes) { return file->append(bytes); }};
  auto response = http_get(release.url, options);
  if (!response)
    return std::unexpected(response.error());
  if (auto finished = file->finish(); !finished)
    return std::unexpected(finished.error());
  if (progress.finished)
    progress.finished();
  // The stored file is mapped again, so every later check reads the bytes as they are on disk.
  auto mapped = MappedFile::open(file->path());
  if (!mapped)
    return std::unexpected(mapped.error());
  const std::span<const uint8_t> bytes = mapped->bytes();
  if (auto verified = verify_signature(config.pubkey, *signature, bytes); !verified)
    return std::unexpected(verified.error());
  if (!is_debian_package(bytes))
    return std::unexpected(std::string("the update is not a Debian package"));
  // Signed by our key, yet perhaps an older release under a newer manifest.
  if (auto versioned = check_package_version(bytes, release.version, rules.running); !versioned)
    return std::unexpected(versioned.error());
  // Or another package, one for another machine, or one that would remove this program.
  auto control = debian_control_text(bytes);
  if (!control)
    return std::unexpected(control.error());
  if (auto same = check_package_identity(*control, rules.installed); !same)
    return std::unexpected(same.error());
  return std::move(*file);
}

// The 8-byte ar magic "!<arch>\n" is followed directly by the first member's name field. Shorter
// input is refused before std::equal could read past its end.
bool is_debian_package(std::span<const uint8_t> bytes) {
  constexpr std::string_view kStart = "!<arch>\ndebian-binary";
  return bytes.size() >= kStart.size() && std::equal(kStart.begin(), kStart.end(), bytes.begin());
}

std::string package_file_name(const UpdateRelease& release) {
  return "mirelo-zerovo-" + release.version.to_string() + ".deb";
}

}  // namespace zerovo::shell::updater
