#pragma once
// GTK's own command-line options.

namespace zerovo::shell::gtk {

// Takes GTK's own options (--display, --class, --name, --gtk-module, --g-fatal-warnings) out of
// the arguments and keeps them for GTK's start later on; opens no display. The other arguments
// stay, in their order.
void take_gtk_options(int& argc, char**& argv);

}  // namespace zerovo::shell::gtk
