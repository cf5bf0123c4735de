// The process entry. The command line first: --help, --version and refused arguments are
// answered here, before GTK opens a display. Then start-up (src/startup/run.cpp): the
// application context is built on its own thread and handed with the shell builder to the GTK
// shell, whose event loop ends the process when the last window closes. `run` comes back only
// with a fatal error, already reported on stderr as "thread 'main' failed at FILE:LINE:".

#include <cstdlib>

#include "shell/gtk/gtk_application.hpp"
#include "startup/command_line.hpp"
#include "startup/run.hpp"

namespace {

// The exit status of a fatal error of start-up.
constexpr int kFatalExitStatus = 101;

}  // namespace

int main(int argc, char** argv) {
  using namespace zerovo;
  if (std::optional<int> answered = startup::answer_command_line(argc, argv))
    return *answered;
  if (!startup::run(&shell::gtk::build_and_run))
    return kFatalExitStatus;
  return EXIT_SUCCESS;
}
