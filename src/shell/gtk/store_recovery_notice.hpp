#pragma once
// Tells the user when the settings file could not be read and was put aside.

#include <gtk/gtk.h>

#include <string>

#include "shell/store/settings_store.hpp"

namespace zerovo::shell::gtk {

// The notice's two lines: a plain sentence for the user, and the technical detail (the file, the
// reader's own message, where the old file went).
struct RecoveryNoticeText {
  std::string message;
  std::string detail;
};
RecoveryNoticeText store_recovery_notice_text(const std::string& product_name,
                                              const StoreRecovery& recovery);

// Main thread only. A message dialog titled with the product's name, modal to the parent window
// (which may be null).
void show_store_recovery_notice(GtkWindow* parent, const std::string& product_name,
                                const StoreRecovery& recovery);

}  // namespace zerovo::shell::gtk
