#pragma once
// Our one custom scheme, zerovo, registered as secure and CORS-enabled. Host "localhost" serves
// the embedded pages; host "ipc" carries the pages' command calls.

#include <webkit2/webkit2.h>

#include <string>

#include "shell/assets/asset_provider.hpp"

namespace zerovo::shell::gtk {

class IpcChannel;

inline constexpr const char* kSchemeName = "zerovo";

class LocalPages {
 public:
  LocalPages(const AssetProvider& assets, std::string policy)
      : assets_(assets), policy_(std::move(policy)) {}
  // Answers with the page (or its fallback), its completed policy and a fresh style nonce.
  void serve(WebKitURISchemeRequest* request, const std::string& path) const;

 private:
  const AssetProvider& assets_;
  std::string policy_;
};

// Both handlers must live as long as the context.
void register_zerovo_scheme(WebKitWebContext* context, LocalPages& pages, IpcChannel& ipc);

}  // namespace zerovo::shell::gtk
