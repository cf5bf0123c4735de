#pragma once
// The application's build-time configuration in the shell's record form. The values come from
// constants compiled into the program; the defaults here are those of the shell's reader.

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config/semver.hpp"
#include "shell/config/url.hpp"

namespace zerovo::shell {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // application-local page, relative to the frontend folder
  bool create = true;
  std::string title = "Zerovo";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  bool decorations = true;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
};

struct SecurityConfig {
  std::string content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool dangerous_disable_asset_csp_modification = false;  // completion of the policy stays on
  std::vector<std::string> capabilities;                  // capability identifiers
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  bool freeze_prototype = false;
};

struct BuildConfig {
  std::filesystem::path frontend_dist;  // relative to the configuration's folder
  std::optional<Url> dev_url;
  bool remove_unused_commands = false;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::string windows_webview_install_mode = "downloadBootstrapper";
  bool windows_webview_install_silent = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> main_binary_name;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::string content_security_policy;  // the same text as security.content_security_policy
  bool with_global_page_api = false;
  bool tray_icon = false;
  bool macos_private_api = false;
  bool gtk_application_id = false;
  BuildConfig build;
  BundleConfig bundle;
  // Plugin name -> its configuration. Only "updater" has one here:
  // {"endpoints": [...], "pubkey": "...", "windows": {"installMode": "passive"}}.
  std::map<std::string, nlohmann::json> plugins;
  // The origins of the service ("https://host[:port]") that the window may navigate to: the
  // service's own and its preview's. Written into the build's constants with the pages that
  // lead there, so that a build for another service changes only its generated context.
  std::vector<std::string> navigation_origins;
};

struct AppPackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

}  // namespace zerovo::shell
