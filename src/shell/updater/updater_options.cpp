/*
 * Builds the updater's options from the build rather than the configuration: installer, polkit
 * check, target and Debian architecture, plus environment overrides in a test build.
 */
#include "shell/updater/updater_options.hpp"

#include <cstdlib>

#include "shell/updater/installer.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/polkit_authority.hpp"

namespace zerovo::shell::updater {
namespace {

#ifdef ZEROVO_TEST_BUILD
// An unset or empty variable counts as not given, so setting it to "" keeps the default.
std::optional<std::string> test_setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}
#endif

}  // namespace

UpdaterOptions updater_options_for_this_build() {
  UpdaterOptions options;
  options.installer = system_installer_command();
  options.check_authority = [] { return check_polkit_authority(); };
  options.target = current_target();
  options.package_architecture = ZEROVO_DEB_ARCHITECTURE;
#ifdef ZEROVO_TEST_BUILD
  options.allow_loopback_http = true;
  options.endpoint = test_setting("ZEROVO_TEST_UPDATER_ENDPOINT");
  options.pubkey = test_setting("ZEROVO_TEST_UPDATER_PUBKEY");
  if (auto recorder = test_setting("ZEROVO_TEST_UPDATER_INSTALLER")) {
    // Only the installer's first element, the program, is swapped; its other arguments stay.
    options.installer.front() = *recorder;
    options.check_authority = nullptr;
  }
#endif
  return options;
}

}  // namespace zerovo::shell::updater
