#pragma once
// The permission manifests and the resolved capability, built from the generated constants.
// Every pattern is compiled here, once.

#include <expected>
#include <string>

#include "shell/acl/permission_manifest.hpp"
#include "shell/acl/resolved_capability.hpp"

namespace zerovo::context {

std::expected<shell::ManifestMap, std::string> build_manifests();
std::expected<shell::ResolvedCapability, std::string> build_resolved_capability(bool has_app_acl);

}  // namespace zerovo::context
