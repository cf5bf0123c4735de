/*
 * Builds the application context from compiled-in constants. The steps run in order:
 * configuration, embedded assets, package info, permission manifests, then the resolved
 * capability. The first failing step's error is returned unchanged. build_app_context turns that
 * error into the context thread's fatal failure, and context_thread_main is the body run on that
 * thread.
 */
#include "context/app_context.hpp"

#include <limits>
#include <new>
#include <source_location>

#include "context/acl_records.hpp"
#include "context/config_records.hpp"
#include "context/context_thread_internal.hpp"
#include "context/generated_data.hpp"
#include "context/test_seam.hpp"

namespace zerovo::context {

std::expected<AppContext, std::string> try_build_app_context(EmbeddedAssetTable table) {
  if (test_break_requested("memory")) {
    // A real allocation that fails: a quarter of the address space.
    void* volatile block = ::operator new(std::numeric_limits<std::size_t>::max() / 4);
    ::operator delete(block);
  }
  auto config = build_app_config();
  if (!config) {
    return std::unexpected(config.error());
  }
  std::unique_ptr<shell::AssetProvider> assets = std::make_unique<shell::EmbeddedAssets>(table);
  auto package_info = build_package_info();
  if (!package_info) {
    return std::unexpected(package_info.error());
  }
  auto manifests = build_manifests();
  if (!manifests) {
    return std::unexpected(manifests.error());
  }
  // Read before the manifests are moved into the authority below, and recorded in the capability.
  const bool has_app_acl = manifests->contains(shell::kAppAclKey);
  auto capability = build_resolved_capability(has_app_acl);
  if (!capability) {
    return std::unexpected(capability.error());
  }
  shell::PermissionAuthority authority(std::move(*manifests), std::move(*capability));

  // The default icon is square, with kDefaultWindowIconSize serving as both width and height; no
  // app icon is set here.
  AppContext context{
      .config = std::move(*config),
      .assets = std::move(assets),
      .default_window_icon =
          Image{generated::kDefaultWindowIconRgba, generated::kDefaultWindowIconSize,
                generated::kDefaultWindowIconSize},
      .app_icon = std::nullopt,
      .package_info = std::move(*package_info),
      .authority = std::move(authority),
      .page_api_scripts = {generated::kPageApiScripts.begin(), generated::kPageApiScripts.end()},
      .page_api_channel_script = generated::kPageApiChannelScript,
  };
  return context;
}

AppContext build_app_context(EmbeddedAssetTable table) {
  auto context = try_build_app_context(table);
  if (!context) {
    // A constant that does not parse is a fatal error of this thread.
    fail_context_thread(context.error(), std::source_location::current());
  }
  // Reached only when the build succeeded, because fail_context_thread does not return.
  return std::move(*context);
}

AppContext context_thread_main(EmbeddedAssetTable table) {
  return build_app_context(table);
}

}  // namespace zerovo::context
