/*
 * Handles WebKit's script-dialog signal: alert and confirm requests become GTK message dialogs
 * titled with the string given at connect time, and every other kind returns FALSE so that WebKit
 * shows its own. The request is referenced while the dialog is open. When the user answers,
 * on_response sets confirm's result, closes and unreferences the request, and destroys the dialog.
 */
#include "shell/gtk/script_dialogs.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/test_dialog_record.hpp"

namespace zerovo::shell::gtk {
namespace {

// Wide enough for the window manager to show the whole title above a short message.
constexpr int kMinimumWidth = 360;

// `data` is WebKit's request, referenced until the user answers.
void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* request = static_cast<WebKitScriptDialog*>(data);
  // Disconnecting before anything else lets this run at most once for the one reference it
  // releases.
  g_signal_handlers_disconnect_by_data(box, data);
  if (webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(request, response == GTK_RESPONSE_OK);
  webkit_script_dialog_close(request);
  webkit_script_dialog_unref(request);
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer data) {
  const auto type = webkit_script_dialog_get_dialog_type(request);
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && !confirm)
    return FALSE;
  const char* title = static_cast<const char*>(data);
  const char* message = webkit_script_dialog_get_message(request);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // A view that is not yet inside a window gives a toplevel that is no window, and the dialog then
  // has no parent.
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", message);
  gtk_window_set_title(GTK_WINDOW(box), title);
  // A height of -1 leaves the height to the dialog's content.
  gtk_window_set_default_size(GTK_WINDOW(box), kMinimumWidth, -1);
  if (confirm)
    gtk_dialog_add_button(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  // The page waits for the answer; WebKit is told when the user gives it.
  g_signal_connect(box, "response", G_CALLBACK(&on_response), webkit_script_dialog_ref(request));
  record_shown_dialog(confirm ? "confirm" : "alert", title, message, "");
  gtk_widget_show(box);
  // TRUE tells WebKit that the dialog is handled here, so it shows none of its own.
  return TRUE;
}

}  // namespace

void connect_script_dialogs(WebKitWebView* view, const std::string& title) {
  // The title is copied for the handler's lifetime, and the destroy notify frees the copy when the
  // handler goes.
  g_signal_connect_data(
      view, "script-dialog", G_CALLBACK(&on_script_dialog), g_strdup(title.c_str()),
      [](gpointer data, GClosure*) { g_free(data); }, static_cast<GConnectFlags>(0));
}

}  // namespace zerovo::shell::gtk
