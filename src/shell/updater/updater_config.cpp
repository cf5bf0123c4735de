/*
 * Turns the updater's JSON section into an UpdaterConfig, and refuses it with one message at the
 * first bad value. The three dangerous* flags are read first, because the transport policy they
 * set is what each endpoint is checked against. The endpoints, the minisign key and the optional
 * windows object follow.
 */
#include "shell/updater/updater_config.hpp"

namespace zerovo::shell::updater {
namespace {

// A missing or null key reads as false. Any other non-boolean, such as the string "true", is an
// error that names the key.
std::expected<bool, std::string> flag(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null())
    return false;
  if (!found->is_boolean())
    return std::unexpected(std::string("`") + key + "` must be true or false");
  return found->get<bool>();
}

std::expected<void, std::string> read_windows(const Json& section, UpdaterConfig& config) {
  const auto windows = section.find("windows");
  if (windows == section.end() || windows->is_null())
    return {};
  if (!windows->is_object())
    return std::unexpected(std::string("`windows` must be an object"));
  // A present installMode must be one of the three strings; unlike installerArgs, a null value
  // here is refused.
  if (const auto mode = windows->find("installMode"); mode != windows->end()) {
    if (!mode->is_string() || (*mode != "basicUi" && *mode != "quiet" && *mode != "passive")) {
      return std::unexpected(
          std::string("`windows.installMode` must be \"basicUi\", \"quiet\" or \"passive\""));
    }
    config.install_mode = mode->get<std::string>();
  }
  if (const auto args = windows->find("installerArgs");
      args != windows->end() && !args->is_null()) {
    if (!args->is_array())
      return std::unexpected(std::string("`windows.installerArgs` must be a list of texts"));
    // Entries are appended while they are checked, so a bad entry leaves earlier ones in config,
    // which the caller then discards with the error.
    for (const Json& arg : *args) {
      if (!arg.is_string())
        return std::unexpected(std::string("`windows.installerArgs` must be a list of texts"));
      config.installer_args.push_back(arg.get<std::string>());
    }
  }
  return {};
}

}  // namespace

std::expected<UpdaterConfig, std::string> read_updater_config(const Json& section,
                                                              bool allow_loopback_http) {
  if (!section.is_object())
    return std::unexpected(std::string("the updater needs its configuration section"));
  UpdaterConfig config;
  config.policy.allow_loopback_http = allow_loopback_http;
  // Pairs each key with the policy field it sets; the loop stops at the first flag that is not a
  // boolean.
  for (auto [key, target] :
       {std::pair{"dangerousInsecureTransportProtocol", &config.policy.allow_insecure_http},
        std::pair{"dangerousAcceptInvalidCerts", &config.policy.accept_invalid_certs},
        std::pair{"dangerousAcceptInvalidHostnames", &config.policy.accept_invalid_hostnames}}) {
    auto value = flag(section, key);
    if (!value)
      return std::unexpected(value.error());
    *target = *value;
  }

  const auto endpoints = section.find("endpoints");
  if (endpoints == section.end() || !endpoints->is_array() || endpoints->empty())
    return std::unexpected(std::string("`endpoints` must be a list of at least one URL"));
  for (const Json& endpoint : *endpoints) {
    if (!endpoint.is_string())
      return std::unexpected(std::string("`endpoints` must be a list of URLs"));
    auto url = check_transport(endpoint.get<std::string>(), config.policy, "update endpoints");
    if (!url)
      return std::unexpected(url.error());
    config.endpoints.push_back(endpoint.get<std::string>());
  }

  const auto pubkey = section.find("pubkey");
  if (pubkey == section.end() || !pubkey->is_string())
    return std::unexpected(std::string("`pubkey` must be the text of a minisign public key"));
  auto key = parse_public_key(pubkey->get<std::string>());
  if (!key)
    return std::unexpected(key.error());
  config.pubkey = *key;

  if (auto windows = read_windows(section, config); !windows)
    return std::unexpected(windows.error());
  return config;
}

}  // namespace zerovo::shell::updater
