#pragma once
// The web context of the program's webviews: WebKit keeps its data and cache in folders of their
// own (shell/store/webview_data.hpp), apart from the settings store's folder, and saves no
// download (webview_downloads.hpp).

#include <webkit2/webkit2.h>

#include <string>

namespace zerovo::shell::gtk {

struct WebContextNames {
  std::string identifier;    // com.mirelotavrin.zerovo: the folders' names
  std::string product_name;  // for the messages
};

// Moves the webview's data out of the application-data folder once (earlier versions let WebKit
// keep it there), then makes the context. A move that fails leaves the data where it was and is
// reported on standard error; so are folders that cannot be worked out, in which case the
// context keeps nothing on disk for this run. Call it once, before any webview exists.
WebKitWebContext* make_web_context(const WebContextNames& names);

}  // namespace zerovo::shell::gtk
