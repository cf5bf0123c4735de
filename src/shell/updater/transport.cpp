/*
 * Decides whether a URL may be fetched: https always passes, http passes when the policy allows it
 * anywhere or allows loopback and the host is loopback, and any other scheme is refused.
 */
#include "shell/updater/transport.hpp"

namespace zerovo::shell::updater {

// "localhost" and "[::1]" are compared exactly, so "LOCALHOST" is not taken as loopback.
bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]")
    return true;
  // 127.0.0.0/8, as the URL parser writes an IPv4 address (a domain such as "127.example" is
  // not one).
  return host.starts_with("127.") &&
         host.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::expected<Url, std::string> check_transport(std::string_view url, const TransportPolicy& policy,
                                                std::string_view what) {
  auto parsed = parse_url(url);
  if (!parsed)
    return std::unexpected("invalid URL " + std::string(url) + ": " + parsed.error());
  if (parsed->scheme == "https")
    return parsed;
  if (parsed->scheme == "http" && (policy.allow_insecure_http ||
                                   (policy.allow_loopback_http && is_loopback_host(parsed->host))))
    return parsed;
  return std::unexpected(std::string(what) + " must use https: " + std::string(url));
}

}  // namespace zerovo::shell::updater
