#pragma once
// The pages' alert() and confirm() as the program's own GTK message dialogs: titled with the
// product's name, modal to the page's window, in the theme variant the program prefers (dark).
// prompt() and the before-unload question keep WebKit's own dialogs.

#include <webkit2/webkit2.h>

#include <string>

namespace zerovo::shell::gtk {

void connect_script_dialogs(WebKitWebView* view, const std::string& title);

}  // namespace zerovo::shell::gtk
