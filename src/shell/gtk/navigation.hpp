#pragma once
// Keeps the webview on our pages and the allowed origins (see navigation_rules.hpp). New
// windows are never opened by the webview itself.

#include <webkit2/webkit2.h>

#include "shell/core/navigation_rules.hpp"

namespace zerovo::shell::gtk {

// The rules must outlive the webview.
void connect_navigation_policy(WebKitWebView* webview, const NavigationRules& rules);

}  // namespace zerovo::shell::gtk
