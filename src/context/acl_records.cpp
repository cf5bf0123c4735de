/*
 * Turns the generated ACL constants into the shell's permission manifests and its resolved
 * capability. Scope entries are parsed as JSON without exceptions, and window and webview globs
 * and remote URL patterns are compiled. The first entry that fails ends the whole build with that
 * entry's error text. Each command key gets its grants by repeating one run as many times as its
 * run count. A run is a local grant when the capability is local, then one grant per remote URL
 * pattern.
 */
#include "context/acl_records.hpp"

#include "context/generated_data.hpp"
#include "context/test_seam.hpp"

namespace zerovo::context {
namespace {

std::vector<std::string> texts(std::span<const std::string_view> values) {
  return {values.begin(), values.end()};
}

std::expected<std::vector<nlohmann::json>, std::string> json_values(
    std::span<const std::string_view> values) {
  std::vector<nlohmann::json> out;
  for (std::string_view text : values) {
    // With exceptions off, bad JSON gives a discarded value instead of throwing; the error then
    // quotes the entry.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
      return std::unexpected("invalid scope entry " + std::string(text));
    }
    out.push_back(std::move(value));
  }
  return out;
}

std::expected<std::vector<shell::GlobPattern>, std::string> globs(
    std::span<const std::string_view> patterns) {
  std::vector<shell::GlobPattern> out;
  for (std::string_view p : patterns) {
    // Each pattern passes through constant_or_broken before it is compiled. The first pattern that
    // does not compile ends the list with its error.
    auto glob = shell::GlobPattern::compile(constant_or_broken("glob", p, "[main"));
    if (!glob) {
      return std::unexpected(glob.error());
    }
    out.push_back(std::move(*glob));
  }
  return out;
}

// One run of grants for a command: local first, then each remote URL pattern in order.
std::expected<void, std::string> append_run(std::vector<shell::CommandGrant>& grants) {
  const auto& capability = generated::kCapability;
  // Each grant compiles the window and webview globs again and owns its copies. A run that is
  // local with two remote patterns compiles them three times.
  auto add = [&](shell::CallerContext context) -> std::expected<void, std::string> {
    auto windows = globs(capability.windows);
    if (!windows) {
      return std::unexpected(windows.error());
    }
    auto webviews = globs(capability.webviews);
    if (!webviews) {
      return std::unexpected(webviews.error());
    }
    grants.push_back({std::move(context), std::move(*windows), std::move(*webviews), std::nullopt});
    return {};
  };
  if (capability.local) {
    if (auto ok = add(shell::LocalCaller{}); !ok) {
      return ok;
    }
  }
  for (std::string_view url : capability.remote_urls) {
    auto pattern = shell::UrlPattern::compile(constant_or_broken("url-pattern", url, "https://"));
    if (!pattern) {
      return std::unexpected(pattern.error());
    }
    if (auto ok = add(shell::RemoteCaller{std::move(*pattern)}); !ok) {
      return ok;
    }
  }
  return {};
}

std::expected<shell::CommandGrantMap, std::string> command_map(
    std::span<const generated::CommandRunsConst> entries) {
  shell::CommandGrantMap map;
  for (const auto& entry : entries) {
    std::vector<shell::CommandGrant> grants;
    // A run count of zero still inserts the key, with an empty grant list. A count of 2, with
    // local on and one remote pattern, gives four grants: local, remote, local, remote.
    for (uint32_t run = 0; run < entry.runs; ++run) {
      if (auto ok = append_run(grants); !ok) {
        return std::unexpected(ok.error());
      }
    }
    // A key listed twice keeps only the later entry's grants.
    map.insert_or_assign(std::string(entry.key), std::move(grants));
  }
  return map;
}

}  // namespace

std::expected<shell::ManifestMap, std::string> build_manifests() {
  shell::ManifestMap manifests;
  for (const auto& m : generated::kManifests) {
    shell::PermissionManifest manifest;
    for (const auto& p : m.permissions) {
      shell::PermissionRecord record;
      record.identifier = std::string(p.identifier);
      record.allowed_commands = texts(p.allow);
      record.denied_commands = texts(p.deny);
      // Both lists are parsed before either is checked; when both fail, the allow list's error is
      // the one reported.
      if (p.has_scope) {
        auto allow = json_values(p.scope_allow);
        auto deny = json_values(p.scope_deny);
        if (!allow || !deny) {
          return std::unexpected(!allow ? allow.error() : deny.error());
        }
        // An empty list leaves that scope field as it was default-constructed instead of assigning
        // an empty vector.
        if (!p.scope_allow.empty()) {
          record.scope.allow = std::move(*allow);
        }
        if (!p.scope_deny.empty()) {
          record.scope.deny = std::move(*deny);
        }
      }
      // A permission identifier that appears twice in one manifest keeps the later record.
      manifest.permissions.insert_or_assign(record.identifier, std::move(record));
    }
    if (m.has_default_set) {
      manifest.default_set = shell::PermissionSetRecord{"default", "", texts(m.default_members)};
    }
    manifests.insert_or_assign(std::string(m.key), std::move(manifest));
  }
  return manifests;
}

std::expected<shell::ResolvedCapability, std::string> build_resolved_capability(bool has_app_acl) {
  shell::ResolvedCapability capability;
  auto allowed = command_map(generated::kCapability.allowed);
  if (!allowed) {
    return std::unexpected(allowed.error());
  }
  capability.allowed_commands = std::move(*allowed);
  auto denied = command_map(generated::kCapability.denied);
  if (!denied) {
    return std::unexpected(denied.error());
  }
  capability.denied_commands = std::move(*denied);
  // One scope per plugin; a plugin listed twice keeps its later allow and deny lists.
  for (const auto& scope : generated::kCapability.global_scopes) {
    auto allow = json_values(scope.allow);
    auto deny = json_values(scope.deny);
    if (!allow || !deny) {
      return std::unexpected(!allow ? allow.error() : deny.error());
    }
    capability.global_scopes.insert_or_assign(
        std::string(scope.plugin), shell::GrantedScope{std::move(*allow), std::move(*deny)});
  }
  capability.has_app_acl = has_app_acl;
  return capability;
}

}  // namespace zerovo::context
