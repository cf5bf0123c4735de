#pragma once
// The constants that the build generates from config/ and the shell's permission manifests
// (tools/gen_context_data.py), the embedded pages (tools/embed_pages), the window icon
// (tools/embed_icon.py) and the page-API scripts (tools/embed_texts.py).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "shell/config/app_config.hpp"

namespace zerovo::context::generated {

struct PluginConfigConst {
  std::string_view name;
  std::string_view json;  // the plugin's configuration as JSON text
};

struct ConfigConstants {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view content_security_policy;
  bool with_global_page_api = false;
  std::span<const std::string_view> capabilities;
  std::string_view frontend_dist;
  std::string_view dev_url;
  std::span<const std::string_view> bundle_icons;
  std::string_view webview_install_mode;
  bool webview_install_silent = false;
  std::span<const PluginConfigConst> plugins;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
  std::span<const std::string_view> navigation_origins;
};

struct PermissionConst {
  std::string_view identifier;
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
  bool has_scope = false;
  std::span<const std::string_view> scope_allow;  // JSON texts
  std::span<const std::string_view> scope_deny;   // JSON texts
};

struct ManifestConst {
  std::string_view key;
  std::span<const PermissionConst> permissions;  // in identifier order
  bool has_default_set = false;
  std::span<const std::string_view> default_members;
};

// A command key with the number of times the capability's permissions name it; each time adds
// one run of grants (local, then each remote URL).
struct CommandRunsConst {
  std::string_view key;
  uint32_t runs = 0;
};

struct GlobalScopeConst {
  std::string_view plugin;
  std::span<const std::string_view> allow;  // JSON texts
  std::span<const std::string_view> deny;   // JSON texts
};

struct CapabilityConst {
  std::span<const std::string_view> windows;
  std::span<const std::string_view> webviews;
  bool local = false;
  std::span<const std::string_view> remote_urls;
  std::span<const CommandRunsConst> allowed;  // in key order
  std::span<const CommandRunsConst> denied;   // in key order
  std::span<const GlobalScopeConst> global_scopes;
};

extern const ConfigConstants kConfig;
// The application's own manifest first, then the others in key order.
extern const std::span<const ManifestConst> kManifests;
extern const CapabilityConst kCapability;
// The window list of the configuration, each from the reader's defaults plus its keys.
std::vector<shell::WindowConfig> configured_windows();

// 256 x 256 RGBA, top row first.
extern const std::span<const uint8_t> kDefaultWindowIconRgba;
inline constexpr uint32_t kDefaultWindowIconSize = 256;

// The page's world of the page API: the shell's, then those of the dialog, opener, process,
// store and updater plugins.
extern const std::span<const std::string_view> kPageApiScripts;
// The command channel's half of the page API, run in a script world of its own.
extern const std::string_view kPageApiChannelScript;

}  // namespace zerovo::context::generated
