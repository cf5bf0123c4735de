#pragma once
// Serving the embedded pages on the local scheme: the lookup with its fallbacks, the completed
// content security policy and the style nonce.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/asset_provider.hpp"

namespace zerovo::shell {

// Written by the page generator as the nonce attribute of every style element; replaced by the
// fresh nonce of each response.
inline constexpr std::string_view kStyleNoncePlaceholder = "__ZEROVO_STYLE_NONCE__";

struct ServedPage {
  std::string key;
  std::string body;
  std::string mime_type;
  std::optional<std::string> content_security_policy;  // HTML pages only
};

// The keys tried for a request path, in order: one trailing "/" removed, "" -> "index.html",
// a leading "/" added; then the path, path + ".html", path + "/index.html", "/index.html".
std::vector<std::string> page_lookup_candidates(std::string_view request_path);

// The MIME type the local scheme answers for a page key, by its extension.
std::string mime_type_for_key(std::string_view key);

// The policy with the page's script hashes added to script-src and 'nonce-<nonce>' to
// style-src (each directive created when the policy lacks it).
std::string complete_policy(std::string_view policy, const std::vector<CspHash>& hashes,
                            std::string_view nonce);

std::optional<ServedPage> serve_local_page(const AssetProvider& assets,
                                           std::string_view request_path, std::string_view policy,
                                           std::string_view nonce);

// A fresh random nonce: 16 bytes from libsodium's generator, in standard base64.
std::string make_style_nonce();

}  // namespace zerovo::shell
