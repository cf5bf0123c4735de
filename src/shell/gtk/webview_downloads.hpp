#pragma once
// The webview never saves a file by itself. WebKit turns a navigation that answers as an
// attachment or with a type it cannot show, a link with a download attribute and a download
// asked of a view into a download of the web context, which it would save in the user's
// Downloads folder (or the home folder) under the name the server chose. The context cancels
// every such download before a destination is chosen: nothing is written. The service's
// samples are saved through the page commands, into the download folder.

#include <webkit2/webkit2.h>

namespace zerovo::shell::gtk {

void refuse_webview_downloads(WebKitWebContext* context);

}  // namespace zerovo::shell::gtk
