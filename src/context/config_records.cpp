/*
 * Copies the generated configuration constants into the shell's AppConfig and AppPackageInfo.
 * Plain fields are copied as strings, while the development URL, each plugin's JSON and the
 * version are parsed. A parse failure returns an error naming what failed instead of a partial
 * record.
 */
#include "context/config_records.hpp"

#include "context/generated_data.hpp"
#include "context/test_seam.hpp"

namespace zerovo::context {

using generated::kConfig;

std::expected<shell::AppConfig, std::string> build_app_config() {
  shell::AppConfig config;
  config.product_name = std::string(kConfig.product_name);
  config.version = std::string(kConfig.version);
  config.identifier = std::string(kConfig.identifier);
  config.windows = generated::configured_windows();

  config.security.content_security_policy = std::string(kConfig.content_security_policy);
  // The policy is held in two fields, the security section's and the top-level one, both with the
  // same text.
  config.content_security_policy = config.security.content_security_policy;
  for (std::string_view capability : kConfig.capabilities) {
    config.security.capabilities.emplace_back(capability);
  }
  config.with_global_page_api = kConfig.with_global_page_api;
  for (std::string_view origin : kConfig.navigation_origins)
    config.navigation_origins.emplace_back(origin);

  config.build.frontend_dist = std::filesystem::path(kConfig.frontend_dist);
  // The constant passes through constant_or_broken first; a URL that does not parse fails the
  // whole configuration.
  auto dev_url = shell::parse_url(constant_or_broken("dev-url", kConfig.dev_url, "https://"));
  if (!dev_url) {
    return std::unexpected("invalid development URL: " + dev_url.error());
  }
  config.build.dev_url = std::move(*dev_url);

  for (std::string_view icon : kConfig.bundle_icons) {
    config.bundle.icons.emplace_back(icon);
  }
  config.bundle.windows_webview_install_mode = std::string(kConfig.webview_install_mode);
  config.bundle.windows_webview_install_silent = kConfig.webview_install_silent;

  for (const auto& plugin : kConfig.plugins) {
    std::string_view text = constant_or_broken("plugin-config", plugin.json, "{\"endpoints\":");
    // Parsed without exceptions; a discarded value fails the build and names the plugin. Entries
    // are keyed by plugin name, so a name given twice keeps the later configuration.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
      return std::unexpected("invalid configuration of plugin " + std::string(plugin.name));
    }
    config.plugins[std::string(plugin.name)] = std::move(value);
  }
  return config;
}

std::expected<shell::AppPackageInfo, std::string> build_package_info() {
  // The version stays as text in AppConfig and is parsed here into a semantic version. An
  // unparsable version fails with the parser's error after the prefix.
  auto version = shell::parse_semver(constant_or_broken("version", kConfig.version, "0.1.021"));
  if (!version) {
    return std::unexpected("invalid package version: " + version.error());
  }
  return shell::AppPackageInfo{std::string(kConfig.product_name), std::move(*version),
                               kConfig.authors, kConfig.description, kConfig.package_name};
}

}  // namespace zerovo::context
