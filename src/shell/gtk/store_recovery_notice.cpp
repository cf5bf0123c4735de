/*
 * Turns a StoreRecovery into a two-part warning text and shows it as a GTK message dialog with a
 * Close button, also recording it for tests. The text depends only on whether kept_as is set: a
 * kept copy means the program started with defaults, and none means settings will not be saved.
 */
#include "shell/gtk/store_recovery_notice.hpp"

#include "shell/gtk/test_dialog_record.hpp"

namespace zerovo::shell::gtk {

RecoveryNoticeText store_recovery_notice_text(const std::string& product_name,
                                              const StoreRecovery& recovery) {
  RecoveryNoticeText text;
  if (recovery.kept_as) {
    text.message = "Your settings could not be read, so " + product_name +
                   " started with default settings. A copy of the old settings file was kept.";
    // For example, file "/d/s.json", reason "bad" and kept_as "/d/old" give "/d/s.json: bad. Kept
    // as /d/old."
    text.detail = recovery.file.string() + ": " + recovery.reason + ". Kept as " +
                  recovery.kept_as->string() + ".";
  } else {
    text.message = "Your settings could not be read, and " + product_name +
                   " will not save settings until the file can be read again.";
    text.detail = recovery.file.string() + ": " + recovery.reason + ". It could not be set aside.";
  }
  return text;
}

void show_store_recovery_notice(GtkWindow* parent, const std::string& product_name,
                                const StoreRecovery& recovery) {
  const RecoveryNoticeText text = store_recovery_notice_text(product_name, recovery);
  GtkWidget* dialog = gtk_message_dialog_new(
      parent,
      static_cast<GtkDialogFlags>(parent ? GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT
                                         : GTK_DIALOG_MODAL),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE, "%s", text.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), product_name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.detail.c_str());
  // Any response, including closing the window, destroys the dialog; nothing waits for the answer.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  record_shown_dialog("notice", product_name, text.message, text.detail);
  gtk_widget_show(dialog);
}

}  // namespace zerovo::shell::gtk
