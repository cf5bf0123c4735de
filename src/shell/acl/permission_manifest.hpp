#pragma once
// Permission manifests: which commands each permission allows or denies, the default set and
// other permission sets, and optional scope entries.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zerovo::shell {

struct PermissionScope {
  std::optional<std::vector<nlohmann::json>> allow;
  std::optional<std::vector<nlohmann::json>> deny;
};

struct PermissionRecord {
  std::string identifier;
  std::vector<std::string> allowed_commands;  // in the order given
  std::vector<std::string> denied_commands;
  std::optional<std::string> description;
  PermissionScope scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<uint64_t> version;
};

struct PermissionSetRecord {
  std::string identifier;
  std::string description;
  // Permission identifiers of the same manifest, or "<manifest key>:<set identifier>".
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionSetRecord> default_set;
  std::map<std::string, PermissionRecord> permissions;
  std::map<std::string, PermissionSetRecord> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// Manifest key -> manifest, in byte order of the keys. The application's own is "__app-acl__".
using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;
inline constexpr const char* kAppAclKey = "__app-acl__";

}  // namespace zerovo::shell
