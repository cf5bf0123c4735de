/*
 * Checks the configuration records of the shared application context against fixed values and the
 * deployment origins from the ZEROVO_TEST_* macros. The tests cover product identity, the single
 * main window and the defaults it keeps, the navigation origins, the content security policy, and
 * the build and bundle sections. They also check the updater plugin entry, whose public key is
 * base64-decoded and compared with the key file, and finish with the parsed package info and the
 * context members that do not come from configuration.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include "context_fixture.hpp"

namespace zerovo::context {
namespace {

using testing::read_file;
using testing::shared_context;

const std::string kService = ZEROVO_TEST_SERVICE_ORIGIN;
const std::string kBackend = ZEROVO_TEST_BACKEND_DOMAIN;

TEST(AppConfig, IdentityAndTheOneWindow) {
  const auto& config = shared_context().config;
  EXPECT_EQ(config.product_name, "MIRELO ZEROVO");
  EXPECT_EQ(config.version, "0.1.21");
  EXPECT_EQ(config.identifier, "com.mirelotavrin.zerovo");
  // No main binary name is configured, so the optional is empty.
  EXPECT_EQ(config.main_binary_name, std::nullopt);
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "bootstrap.html");
  EXPECT_EQ(w.title, "MIRELO ZEROVO");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 840);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 640);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.decorations);
  // The rest keeps the reader's defaults.
  EXPECT_TRUE(w.create && w.visible && w.focus && w.resizable && w.maximizable && w.minimizable &&
              w.closable && w.shadow && w.drag_drop_enabled);
  // None of these window flags is turned on.
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.skip_taskbar ||
               w.use_https_scheme);
  // Each of these must convert to false, meaning unset (empty optional) or off.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y || w.devtools);
}

TEST(AppConfig, TheWindowMayNavigateToTheServiceAndItsPreview) {
  // The order matters: the service origin comes first, then the preview origin.
  EXPECT_EQ(shared_context().config.navigation_origins,
            (std::vector<std::string>{kService, ZEROVO_TEST_PREVIEW_ORIGIN}));
}

TEST(AppConfig, PolicyIsTheSevenDirectivesInOrder) {
  const auto& config = shared_context().config;
  // Seven directives joined by "; " with no trailing separator. Only default-src and script-src
  // contain the deployment values, and the backend domain appears as https and wss wildcards.
  const std::string expected = "default-src 'self' zerovo: asset: " + kService + " https://*." +
                               kBackend + " wss://*." + kBackend +
                               "; script-src 'self' 'unsafe-inline' 'unsafe-eval' " + kService +
                               "; connect-src 'self' https: wss: zerovo: asset:"
                               "; img-src 'self' https: data: blob:"
                               "; media-src 'self' blob: https: data:"
                               "; style-src 'self' 'unsafe-inline' https:"
                               "; frame-ancestors 'none'";
  EXPECT_EQ(config.content_security_policy, expected);
  // The top-level copy and the copy in the security section must be the same string.
  EXPECT_EQ(config.security.content_security_policy, expected);
  EXPECT_EQ(config.security.dev_content_security_policy, std::nullopt);
  EXPECT_FALSE(config.security.dangerous_disable_asset_csp_modification);
  EXPECT_EQ(config.security.capabilities, std::vector<std::string>{"default"});
  EXPECT_FALSE(config.security.asset_protocol_enabled);
  EXPECT_TRUE(config.security.asset_protocol_scope.empty());
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_TRUE(config.with_global_page_api);
  EXPECT_FALSE(config.tray_icon);
}

TEST(AppConfig, BuildAndBundleSections) {
  const auto& config = shared_context().config;
  EXPECT_EQ(config.build.frontend_dist, "../public-shell");
  ASSERT_TRUE(config.build.dev_url.has_value());
  EXPECT_EQ(config.build.dev_url->href(), kService + "/");
  EXPECT_FALSE(config.build.remove_unused_commands);
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config.bundle.windows_webview_install_mode, "downloadBootstrapper");
  EXPECT_TRUE(config.bundle.windows_webview_install_silent);
}

TEST(AppConfig, UpdaterIsTheOnlyPluginEntry) {
  const auto& plugins = shared_context().config.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  const nlohmann::json& updater = plugins.at("updater");
  std::vector<std::string> keys;
  // nlohmann::json objects keep their keys in sorted order by default, so the keys come out
  // alphabetically.
  for (const auto& [key, value] : updater.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
  EXPECT_EQ(updater["endpoints"],
            nlohmann::json::array({kService + "/api/desktop/update/latest.json"}));
  EXPECT_EQ(updater["windows"], (nlohmann::json{{"installMode", "passive"}}));

  const std::string pubkey = updater["pubkey"].get<std::string>();
  // Worked size: 152 base64 characters encode at most 152 / 4 × 3 = 114 bytes, less any padding.
  EXPECT_EQ(pubkey.size(), 152u);
  // The base64 of the whole public-key file: its comment line and its key line.
  const std::string file = read_file(ZEROVO_TEST_PUBKEY_FILE);
  // The buffer is larger than needed, and len receives the actual number of decoded bytes.
  std::vector<unsigned char> decoded(pubkey.size());
  size_t len = 0;
  // With a null end pointer, the whole input must be valid base64, and 0 means it decoded.
  ASSERT_EQ(sodium_base642bin(decoded.data(), decoded.size(), pubkey.data(), pubkey.size(), nullptr,
                              &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + len), file);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key"));
}

// "0.1.21" is split into its three numbers, with no pre-release or build-metadata parts.
TEST(AppPackageInfo, VersionIsParsedAndTextsAreFixed) {
  const auto& info = shared_context().package_info;
  EXPECT_EQ(info.name, "MIRELO ZEROVO");
  EXPECT_EQ(info.version.major, 0u);
  EXPECT_EQ(info.version.minor, 1u);
  EXPECT_EQ(info.version.patch, 21u);
  EXPECT_TRUE(info.version.pre_release.empty());
  EXPECT_TRUE(info.version.build_metadata.empty());
  EXPECT_EQ(info.authors, "Mirelo Tavrin");
  EXPECT_EQ(info.description, "Mirelo Zerovo desktop app");
  EXPECT_EQ(info.package_name, "mirelo-sounds-desktop");
}

TEST(AppContext, MembersBeyondConfiguration) {
  const auto& context = shared_context();
  EXPECT_EQ(context.app_icon, std::nullopt);
  ASSERT_NE(context.assets, nullptr);
  EXPECT_TRUE(context.authority.has_app_acl());
}

}  // namespace
}  // namespace zerovo::context
