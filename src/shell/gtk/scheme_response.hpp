#pragma once
// Finishing a request of our scheme with a complete response. Setting headers on a response
// replaces all of them, so every header, Content-Type included, is set here.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zerovo::shell::gtk {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void finish_scheme_request(WebKitURISchemeRequest* request, unsigned status,
                           std::string_view content_type, std::string body,
                           const HeaderList& headers);

// The same with a body that stays where it is: the response holds a reference to it.
void finish_scheme_request_with_bytes(WebKitURISchemeRequest* request, unsigned status,
                                      std::string_view content_type, GBytes* body,
                                      const HeaderList& headers);

}  // namespace zerovo::shell::gtk
