#pragma once
// URL patterns for remote callers, in the constructor-string form of the URL Pattern standard,
// limited to what a capability needs: fixed scheme, host and port, and components that are
// either fixed text or wildcards ("*" anywhere, and "/**" as "any path below").
//
// Compiling: search and hash that are missing or empty become "*", and a pathname that is
// missing, empty or "/" becomes "*". So "https://host/**" matches every https URL of that host
// on the default port, whatever its path, query and fragment.

#include <expected>
#include <string>
#include <string_view>

#include "shell/config/url.hpp"

namespace zerovo::shell {

class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> compile(std::string_view text);

  bool matches(const Url& url) const;
  // Parses the URL first; a text that is no valid URL matches nothing.
  bool matches(std::string_view url) const;
  const std::string& text() const { return text_; }

  // The compiled components; "*" in a component matches any run of characters.
  struct Components {
    std::string protocol, username, password, hostname, port, pathname, search, hash;
  };
  const Components& components() const { return parts_; }

 private:
  std::string text_;
  Components parts_;
};

// Matches a text against a component pattern where "*" stands for any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view subject);

}  // namespace zerovo::shell
