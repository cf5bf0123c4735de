#pragma once
// WebDriver automation, for the end-to-end tests. It exists only in a test build; a shipped
// build never lets a driver control the webview.

#include <webkit2/webkit2.h>

namespace zerovo::shell::gtk {

// Gives the main webview of the shell, or null before it exists.
using AutomationViewSource = WebKitWebView* (*)(void* shell);

// In a test build started by WebKitWebDriver: allows automation on the context and hands the
// session the main webview. True when the webview must be created as controlled by automation.
// Elsewhere: does nothing and gives false.
bool enable_automation_if_requested(WebKitWebContext* context, void* shell,
                                    AutomationViewSource view_source);

}  // namespace zerovo::shell::gtk
