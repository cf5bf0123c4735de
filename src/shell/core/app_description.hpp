#pragma once
// What the shell is told about the application before it opens a window: the configuration,
// the pages, the icons, the package, the permissions and the page-API scripts. The shell only
// declares it; the application context (src/context/) fills it in from the constants compiled
// into the program, and start-up hands it down to the shell.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/acl/permission_authority.hpp"
#include "shell/assets/asset_provider.hpp"
#include "shell/config/app_config.hpp"

namespace zerovo::shell {

struct Image {
  std::span<const uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct AppDescription {
  AppConfig config;
  std::unique_ptr<AssetProvider> assets;
  std::optional<Image> default_window_icon;
  std::optional<std::vector<uint8_t>> app_icon;
  AppPackageInfo package_info;
  PermissionAuthority authority;
  // The page API: the scripts of the page's world, and the command channel's script, which
  // runs in a script world of its own (src/shell/page_api/).
  std::vector<std::string_view> page_api_scripts;
  std::string_view page_api_channel_script;
};

}  // namespace zerovo::shell
