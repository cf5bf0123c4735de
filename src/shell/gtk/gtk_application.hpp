#pragma once
// Builds the application from the shell builder and the application's description, opens the
// configured windows and runs the GTK main loop on the calling (main) thread.

#include <expected>
#include <string>

#include "shell/core/app_description.hpp"
#include "shell/core/shell_builder.hpp"

namespace zerovo::shell::gtk {

// Returns only when building fails, with the error's description (for example when there is
// no display). Once the loop runs, the process ends there: with status 0 when the last window
// closes, or with the code of an exit request.
std::expected<void, std::string> build_and_run(ShellBuilder builder, AppDescription context);

}  // namespace zerovo::shell::gtk
