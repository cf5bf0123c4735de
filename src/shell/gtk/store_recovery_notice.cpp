#include "shell/gtk/store_recovery_notice.hpp"

#include <string>

namespace zerovo::shell::gtk {

void show_store_recovery_notice(GtkWindow* parent, const StoreRecovery& recovery) {
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                             GTK_BUTTONS_CLOSE, "%s", "Your settings could not be read");
  std::string detail =
      "The file " + recovery.file.string() + " could not be read (" + recovery.reason + ").";
  if (recovery.kept_as) {
    detail += " It was kept as " + recovery.kept_as->string() +
              " and the app goes on with default settings.";
  } else {
    detail += " It could not be set aside, so the app will not overwrite it.";
  }
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace zerovo::shell::gtk
