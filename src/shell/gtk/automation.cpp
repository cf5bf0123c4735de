/*
 * In a test build, hooks WebKit's automation signals so that a WebDriver session is handed the
 * shell's main webview; in any other build the one function only returns false. The context's
 * automation-started signal names the session after the application and connects the session's
 * create-web-view signal. That signal asks view_source for the webview.
 */
#include "shell/gtk/automation.hpp"

namespace zerovo::shell::gtk {

#ifdef ZEROVO_TEST_BUILD
namespace {

// Passed as signal data to both handlers; the shell pointer is only ever handed back to
// view_source.
struct AutomationLink {
  void* shell;
  AutomationViewSource view_source;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* link = static_cast<AutomationLink*>(data);
  return link->view_source(link->shell);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, g_get_application_name());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&on_create_web_view), data);
}

}  // namespace

bool enable_automation_if_requested(WebKitWebContext* context, void* shell,
                                    AutomationViewSource view_source) {
  // WebKitWebDriver starts the program with the address of its inspector server.
  if (g_getenv("WEBKIT_INSPECTOR_SERVER") == nullptr)
    return false;
  webkit_web_context_set_automation_allowed(context, TRUE);
  // Not freed here, because the handlers read it whenever a session starts, which can happen at
  // any later time.
  auto* link = new AutomationLink{shell, view_source};
  g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), link);
  return true;
}

#else

bool enable_automation_if_requested(WebKitWebContext*, void*, AutomationViewSource) {
  return false;
}

#endif

}  // namespace zerovo::shell::gtk
