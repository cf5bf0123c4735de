#pragma once
// The access check of page calls: which window, webview and page may call which command.

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "shell/acl/permission_manifest.hpp"
#include "shell/acl/resolved_capability.hpp"

namespace zerovo::shell {

// Where a call comes from: a page of our own scheme (local), or a remote page with its URL.
struct CallerOrigin {
  bool local = false;
  std::string url;  // the calling page's URL when remote
};

class PermissionAuthority {
 public:
  PermissionAuthority() = default;
  PermissionAuthority(ManifestMap manifests, ResolvedCapability capability);

  PermissionAuthority(PermissionAuthority&&) noexcept = default;
  PermissionAuthority& operator=(PermissionAuthority&&) noexcept = default;

  // Nothing when a grant matches; else "Command " + command_key + " not allowed by ACL".
  // Commands of the application (bare names) are checked only when the manifests include the
  // application's own; otherwise they pass.
  std::expected<void, std::string> check_call(std::string_view command_key,
                                              std::string_view window_label,
                                              std::string_view webview_label,
                                              const CallerOrigin& origin) const;

  // The global scope of a plugin ("opener"); nullptr when none.
  const GrantedScope* global_scope(std::string_view plugin) const;

  const ManifestMap& manifests() const { return manifests_; }
  const CommandGrantMap& allowed_commands() const { return allowed_; }
  const CommandGrantMap& denied_commands() const { return denied_; }
  bool has_app_acl() const { return has_app_acl_; }

 private:
  ManifestMap manifests_;
  CommandGrantMap allowed_;
  CommandGrantMap denied_;
  std::map<std::string, GrantedScope, std::less<>> global_scopes_;
  bool has_app_acl_ = false;
};

// "Command <name> not allowed by ACL"
std::string not_allowed_message(std::string_view command_key);

}  // namespace zerovo::shell
