/*
 * Decides whether the window may load a URI. The blank and srcdoc documents and our own scheme's
 * pages pass by text alone. http and https URIs are parsed and their origin is compared with the
 * allowed list, with loopback hosts as an optional extra.
 */
#include "shell/core/navigation_rules.hpp"

#include <algorithm>

#include "shell/config/url.hpp"

namespace zerovo::shell {
namespace {

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

}  // namespace

bool navigation_allowed(std::string_view uri, const NavigationRules& rules) {
  if (uri == "about:blank" || uri == "about:srcdoc")
    return true;
  constexpr std::string_view kOwnPages = "zerovo://localhost/";
  if (uri.starts_with(kOwnPages) || uri == "zerovo://localhost")
    return true;
  if (!uri.starts_with("https:") && !uri.starts_with("http:"))
    return false;
  auto url = parse_url(uri);
  if (!url)
    return false;
  if (std::ranges::find(rules.allowed_origins, url->origin()) != rules.allowed_origins.end()) {
    return true;
  }
  return rules.allow_loopback && is_loopback_host(url->host);
}

}  // namespace zerovo::shell
