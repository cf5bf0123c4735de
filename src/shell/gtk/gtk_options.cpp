#include "shell/gtk/gtk_options.hpp"

#include <gtk/gtk.h>

namespace zerovo::shell::gtk {

void take_gtk_options(int& argc, char**& argv) {
  // GTK keeps what it read (the display's name among it) for gtk_init_check, which then parses
  // nothing again.
  (void)gtk_parse_args(&argc, &argv);
}

}  // namespace zerovo::shell::gtk
