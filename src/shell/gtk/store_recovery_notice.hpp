#pragma once
// Tells the user when the settings file could not be read and was put aside.

#include <gtk/gtk.h>

#include "shell/store/settings_store.hpp"

namespace zerovo::shell::gtk {

// Main thread only. A non-modal message over the parent window (which may be null).
void show_store_recovery_notice(GtkWindow* parent, const StoreRecovery& recovery);

}  // namespace zerovo::shell::gtk
