#pragma once
// The updater's section of the application configuration:
//   {"endpoints": ["https://.../latest.json"], "pubkey": "<base64 of a minisign public-key file>",
//    "windows": {"installMode": "passive", "installerArgs": [...]},
//    "dangerousInsecureTransportProtocol": false, "dangerousAcceptInvalidCerts": false,
//    "dangerousAcceptInvalidHostnames": false}
// Other keys are skipped. The Windows settings are read and kept; on Linux every install is
// passive (see installer.hpp).

#include <expected>
#include <string>
#include <vector>

#include "shell/json/json_text.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/transport.hpp"

namespace zerovo::shell::updater {

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  MinisignPublicKey pubkey;
  std::string install_mode = "passive";  // "basicUi", "quiet" or "passive"
  std::vector<std::string> installer_args;
  TransportPolicy policy;  // from the dangerous* keys; loopback http is the build's matter
};

// Every endpoint must be a URL that the policy allows (with `allow_loopback_http` given by the
// build) and the public key must parse.
std::expected<UpdaterConfig, std::string> read_updater_config(const Json& section,
                                                              bool allow_loopback_http);

}  // namespace zerovo::shell::updater
