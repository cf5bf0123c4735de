/*
 * Passes each navigation of a webview through the navigation rules: a new-window request is always
 * ignored, a navigation action is used only when its URI passes navigation_allowed, and other
 * decision types are left to WebKit.
 */
#include "shell/gtk/navigation.hpp"

namespace zerovo::shell::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE lets WebKit make its default decision.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const auto& rules = *static_cast<const NavigationRules*>(data);
  if (uri != nullptr && navigation_allowed(uri, rules)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace

void connect_navigation_policy(WebKitWebView* webview, const NavigationRules& rules) {
  // Only the rules' address is kept; the const_cast merely fits gpointer, and the handler reads
  // them as const.
  g_signal_connect(webview, "decide-policy", G_CALLBACK(&on_decide_policy),
                   const_cast<NavigationRules*>(&rules));
}

}  // namespace zerovo::shell::gtk
