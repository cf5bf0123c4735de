#pragma once
// Where the window may navigate: our own pages, the allowed web origins (the service and its
// preview host), and the blank and srcdoc documents of frames. Everything else stays where it
// is: links for the browser go there through the opener, and a file dropped onto the window
// must not replace the page with the file.

#include <string>
#include <string_view>
#include <vector>

namespace zerovo::shell {

struct NavigationRules {
  std::vector<std::string> allowed_origins;  // "https://host[:port]", without a trailing slash
  bool allow_loopback = false;               // http(s) on 127.0.0.0/8, localhost, [::1]: tests only
};

bool navigation_allowed(std::string_view uri, const NavigationRules& rules);

}  // namespace zerovo::shell
