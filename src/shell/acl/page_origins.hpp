#pragma once
// The origins whose pages the capability lets call commands at all: the frames that get the page
// API. The access check decides each call by its Origin header (local for zerovo://localhost,
// otherwise the origin followed by "/" matched against a grant's URL pattern); these are the
// same decisions, given to the page API's scripts so that a frame of any other origin (a
// sandboxed frame's "null" among them) has no page API at all.

#include <compare>
#include <string>
#include <vector>

#include "shell/acl/permission_authority.hpp"

namespace zerovo::shell {

struct PageOrigins {
  struct Remote {
    std::string scheme;
    std::string host;  // "*" stands for any run of characters, as in the URL patterns
    std::string port;  // empty for the scheme's default port
    auto operator<=>(const Remote&) const = default;
  };
  bool local = false;
  std::vector<Remote> remote;  // sorted, without repeats
};

// Every origin for which some grant (allowed, whatever command, window or webview) matches.
PageOrigins page_origins(const PermissionAuthority& authority);

// As the page API's scripts read it: {"local":true,"remote":[["https","app.example",""]]}.
std::string page_origins_json(const PageOrigins& origins);

// Patterns for WebKit's user-script allow list ("scheme://host/*") that cover at least these
// origins: a host pattern that WebKit's patterns cannot say is widened (to "*.rest" or "*"),
// since the scripts then check the exact origin themselves.
std::vector<std::string> page_origins_allow_list(const PageOrigins& origins);

}  // namespace zerovo::shell
