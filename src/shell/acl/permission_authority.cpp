/*
 * Decides whether a page call of a command may run, using the allow and deny grant maps of a
 * resolved capability. A matching deny rejects first, then a matching allow admits, and anything
 * else is rejected with the same message. A grant matches when the caller's context (local page or
 * remote URL pattern) fits and either its window or webview label fits. The manifests and
 * per-plugin global scopes are kept only for lookup, and nothing changes after construction.
 */
#include "shell/acl/permission_authority.hpp"

#include <algorithm>

namespace zerovo::shell {
namespace {

// A local grant matches only local callers. A remote grant needs a remote caller whose URL parsed
// and fits the pattern, so a remote page with an unparseable URL matches no grant at all.
bool context_matches(const CallerContext& context, const CallerOrigin& origin,
                     const std::optional<Url>& caller_url) {
  if (std::holds_alternative<LocalCaller>(context)) {
    return origin.local;
  }
  return !origin.local && caller_url &&
         std::get<RemoteCaller>(context).pattern.matches(*caller_url);
}

bool labels_match(const CommandGrant& grant, std::string_view window, std::string_view webview) {
  auto match = [](const std::vector<GlobPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const GlobPattern& p) { return p.matches(label); });
  };
  // Either list may admit the call, so matching window patterns suffice whatever the webview
  // patterns say. A grant with both lists empty matches nothing.
  return match(grant.windows, window) || match(grant.webviews, webview);
}

bool any_grant_matches(const CommandGrantMap& map, std::string_view key, std::string_view window,
                       std::string_view webview, const CallerOrigin& origin,
                       const std::optional<Url>& caller_url) {
  auto it = map.find(key);
  if (it == map.end()) {
    return false;
  }
  return std::any_of(it->second.begin(), it->second.end(), [&](const CommandGrant& g) {
    return context_matches(g.context, origin, caller_url) && labels_match(g, window, webview);
  });
}

}  // namespace

std::string not_allowed_message(std::string_view command_key) {
  return "Command " + std::string(command_key) + " not allowed by ACL";
}

PermissionAuthority::PermissionAuthority(ManifestMap manifests, ResolvedCapability capability)
    : manifests_(std::move(manifests)),
      allowed_(std::move(capability.allowed_commands)),
      denied_(std::move(capability.denied_commands)),
      global_scopes_(std::move(capability.global_scopes)),
      has_app_acl_(capability.has_app_acl) {}

std::expected<void, std::string> PermissionAuthority::check_call(std::string_view command_key,
                                                                 std::string_view window_label,
                                                                 std::string_view webview_label,
                                                                 const CallerOrigin& origin) const {
  const bool plugin_command = command_key.starts_with("plugin:");
  // Bare application commands pass unchecked unless the application's manifest was resolved.
  // "plugin:" keys are checked in every case.
  if (!plugin_command && !has_app_acl_) {
    return {};  // without its own manifest the application's commands are not checked
  }
  std::optional<Url> caller_url;
  if (!origin.local) {
    if (auto parsed = parse_url(origin.url)) {
      caller_url = std::move(*parsed);
    }
  }
  // Denials are checked first, so a deny for the same caller outweighs any allow.
  if (any_grant_matches(denied_, command_key, window_label, webview_label, origin, caller_url)) {
    return std::unexpected(not_allowed_message(command_key));
  }
  if (any_grant_matches(allowed_, command_key, window_label, webview_label, origin, caller_url)) {
    return {};
  }
  // No matching allow: unlisted commands are rejected by default.
  return std::unexpected(not_allowed_message(command_key));
}

const GrantedScope* PermissionAuthority::global_scope(std::string_view plugin) const {
  auto it = global_scopes_.find(plugin);
  return it == global_scopes_.end() ? nullptr : &it->second;
}

}  // namespace zerovo::shell
