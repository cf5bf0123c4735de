#pragma once
// What the updater takes from the build rather than from the configuration: the system
// installer's command, the folder for the package while it installs, the target, and, in a test
// build only, the seams of the tests.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/updater/http_client.hpp"

namespace zerovo::shell::updater {

struct UpdaterOptions {
  std::vector<std::string> installer;  // argument vector without the package path
  std::filesystem::path temp_root;     // empty: the system's temporary folder
  std::string target;                  // the manifest's platforms key: "linux-x86_64"
  bool allow_loopback_http = false;
  // Replace the configured endpoint and public key (base64 of the key file).
  std::optional<std::string> endpoint;
  std::optional<std::string> pubkey;
  // The span over which a download's speed is averaged against its floor; tests shorten it.
  std::chrono::seconds download_speed_window = kDownloadSpeedWindow;
};

// The shipped options: pkexec + apt-get, this machine's target, https only. A test build
// (ZEROVO_TEST_BUILD) allows http to the loopback interface and reads
//   ZEROVO_TEST_UPDATER_ENDPOINT   the endpoint instead of the configured one
//   ZEROVO_TEST_UPDATER_PUBKEY     the public key (base64 of the key file) instead of ours
//   ZEROVO_TEST_UPDATER_INSTALLER  a program run instead of pkexec, with the same arguments
// from the environment; the shipped build reads none of them.
UpdaterOptions updater_options_for_this_build();

}  // namespace zerovo::shell::updater
