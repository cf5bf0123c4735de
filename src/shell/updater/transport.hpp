#pragma once
// Which URLs the updater may fetch: https only. A test build may allow plain http to the
// loopback interface, and the configuration's dangerousInsecureTransportProtocol allows plain
// http anywhere (it is off in this application).

#include <expected>
#include <string>
#include <string_view>

#include "shell/config/url.hpp"

namespace zerovo::shell::updater {

struct TransportPolicy {
  bool allow_loopback_http = false;
  bool allow_insecure_http = false;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

bool is_loopback_host(std::string_view host);

// The parsed URL when the policy lets the updater fetch it. `what` names it in the error text
// ("update endpoints", "update downloads").
std::expected<Url, std::string> check_transport(std::string_view url, const TransportPolicy& policy,
                                                std::string_view what);

}  // namespace zerovo::shell::updater
