/*
 * Gathers the origins that a PermissionAuthority's grants could admit, and renders them as JSON
 * for page scripts and as WebKit allow-list patterns. page_origins walks every grant of every
 * command: it marks local callers, and it keeps a remote pattern's scheme, host and port only when
 * the pattern's other parts can match an origin's URL. It then sorts the result and drops repeats,
 * and both renderers read it.
 */
#include "shell/acl/page_origins.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <variant>

namespace zerovo::shell {
namespace {

// Whether the pattern can match the URL that the access check makes of an origin: the origin
// followed by "/", without credentials, query or fragment.
bool matches_some_origin(const UrlPattern::Components& parts) {
  return wildcard_match(parts.username, "") && wildcard_match(parts.password, "") &&
         wildcard_match(parts.pathname, "/") && wildcard_match(parts.search, "") &&
         wildcard_match(parts.hash, "");
}

void add_grants(const CommandGrantMap& grants, PageOrigins& origins) {
  for (const auto& [key, runs] : grants) {
    for (const CommandGrant& grant : runs) {
      if (std::holds_alternative<LocalCaller>(grant.context)) {
        origins.local = true;
        continue;
      }
      const auto& parts = std::get<RemoteCaller>(grant.context).pattern.components();
      // A pattern that requires, for example, a path other than "/" can never match an origin's
      // URL, so it adds no origin.
      if (matches_some_origin(parts))
        origins.remote.push_back({parts.protocol, parts.hostname, parts.port});
    }
  }
}

}  // namespace

PageOrigins page_origins(const PermissionAuthority& authority) {
  PageOrigins origins;
  add_grants(authority.allowed_commands(), origins);
  // Sorting first lets unique drop every repeat, because unique removes only adjacent equal
  // entries.
  std::ranges::sort(origins.remote);
  const auto repeats = std::ranges::unique(origins.remote);
  origins.remote.erase(repeats.begin(), repeats.end());
  return origins;
}

std::string page_origins_json(const PageOrigins& origins) {
  nlohmann::json remote = nlohmann::json::array();
  for (const auto& origin : origins.remote)
    remote.push_back({origin.scheme, origin.host, origin.port});
  return nlohmann::json{{"local", origins.local}, {"remote", std::move(remote)}}.dump();
}

std::vector<std::string> page_origins_allow_list(const PageOrigins& origins) {
  std::vector<std::string> patterns;
  if (origins.local)
    patterns.emplace_back("zerovo://localhost/*");
  for (const auto& origin : origins.remote) {
    std::string host = origin.host;
    if (host.find('*') != std::string::npos) {
      // A host whose only wildcard is a leading "*." stays as it is; any other wildcard widens the
      // host to "*", as with "app*.example" or "a.*.example".
      const bool subdomains = host.starts_with("*.") && host.find('*', 1) == std::string::npos;
      host = subdomains ? host : "*";
    }
    // The port is not written, so origins that differ only in port give the same pattern, and the
    // deduplication below removes the repeat.
    patterns.push_back(origin.scheme + "://" + host + "/*");
  }
  std::ranges::sort(patterns);
  const auto repeats = std::ranges::unique(patterns);
  patterns.erase(repeats.begin(), repeats.end());
  return patterns;
}

}  // namespace zerovo::shell
