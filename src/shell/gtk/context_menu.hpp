#pragma once
// The webview's context menu without WebKit's browser items (context_menu_rules.hpp): a menu
// left without items is not shown at all.

#include <webkit2/webkit2.h>

namespace zerovo::shell::gtk {

void connect_context_menu(WebKitWebView* view);

}  // namespace zerovo::shell::gtk
