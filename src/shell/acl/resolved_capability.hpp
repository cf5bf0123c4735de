#pragma once
// A capability in the form the access check uses: per command key, the ways it may be called.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/acl/glob.hpp"
#include "shell/acl/url_pattern.hpp"

namespace zerovo::shell {

struct LocalCaller {};
struct RemoteCaller {
  UrlPattern pattern;  // keeps a copy of the text it was compiled from
};
// Local: the calling page came from the embedded pages on our own scheme. Remote: the calling
// page's URL matches the pattern.
using CallerContext = std::variant<LocalCaller, RemoteCaller>;

struct CommandGrant {
  CallerContext context;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<uint64_t> scope_id;
};

struct GrantedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Command key -> grants, in byte order of the keys. A command of the application is keyed by
// its bare name, one of the shell or a plugin by "plugin:<plugin>|<command>".
using CommandGrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct ResolvedCapability {
  CommandGrantMap allowed_commands;
  CommandGrantMap denied_commands;
  std::map<std::string, GrantedScope, std::less<>> global_scopes;
  bool has_app_acl = false;
};

}  // namespace zerovo::shell
