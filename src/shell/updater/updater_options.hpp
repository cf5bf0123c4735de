#pragma once
// What the updater takes from the build rather than from the configuration: the system
// installer's command, the folder for the package while it installs, the target, and, in a test
// build only, the seams of the tests.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/updater/http_client.hpp"

namespace zerovo::shell::updater {

struct UpdaterOptions {
  std::vector<std::string> installer;  // argument vector without the package path
  // Checked before a download, after the installer's programs: that the system can ask for
  // authorisation at all (check_polkit_authority). None when empty.
  std::function<std::expected<void, std::string>()> check_authority;
  // The folder downloads are kept in, each in a private folder of its own; empty: the user's
  // cache folder (default_download_root).
  std::filesystem::path download_root;
  std::string target;  // the manifest's platforms key: "linux-x86_64"
  // The package this program is installed as; an update must be the same package for the same
  // architecture.
  std::string package_name = "mirelo-zerovo";
  std::string package_architecture;
  bool allow_loopback_http = false;
  // Replace the configured endpoint and public key (base64 of the key file).
  std::optional<std::string> endpoint;
  std::optional<std::string> pubkey;
  // The span over which a download's speed is averaged against its floor; tests shorten it.
  std::chrono::seconds download_speed_window = kDownloadSpeedWindow;
};

// The shipped options: pkexec + apt-get after a check of the polkit authority, this machine's
// target and Debian architecture (the build's, ZEROVO_DEB_ARCHITECTURE), https only. A test build
// (ZEROVO_TEST_BUILD) allows http to the loopback interface and reads
//   ZEROVO_TEST_UPDATER_ENDPOINT   the endpoint instead of the configured one
//   ZEROVO_TEST_UPDATER_PUBKEY     the public key (base64 of the key file) instead of ours
//   ZEROVO_TEST_UPDATER_INSTALLER  a program run instead of pkexec, with the same arguments; it
//                                  asks no authority, so the authority is not checked then
// from the environment; the shipped build reads none of them.
UpdaterOptions updater_options_for_this_build();

}  // namespace zerovo::shell::updater
