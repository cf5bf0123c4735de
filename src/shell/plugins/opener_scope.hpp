#pragma once
// Which URLs the opener may hand to the user's programs: the opener's global scope, a list of
// allowed and a list of denied entries {"url": glob}. A URL is parsed and matched in its
// serialised form, so "HTTPS://Example.COM" is matched as "https://example.com/".

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/glob.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::shell {

class OpenerScope {
 public:
  static std::expected<OpenerScope, std::string> from_entries(const std::vector<Json>& allow,
                                                              const std::vector<Json>& deny);
  // mailto:, tel:, http: and https: links: the scope that the capability grants.
  static OpenerScope default_urls();

  // The URL to open (its serialised form) when the scope allows it; otherwise the refusal
  // "Not allowed to open url <url>", followed by " with <program>" when a program was named.
  std::expected<std::string, std::string> check(std::string_view url,
                                                const std::optional<std::string>& with) const;

 private:
  std::vector<GlobPattern> allow_;
  std::vector<GlobPattern> deny_;
};

std::string not_allowed_to_open_text(std::string_view url, const std::optional<std::string>& with);

}  // namespace zerovo::shell
