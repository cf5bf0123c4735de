// The process entry: native_main answers the command line, then hands app_main to the start-up
// routine and returns its status.

#include <cstdlib>

#include "lib/command_line.hpp"
#include "lib/run.hpp"

namespace {

// What a fatal error of start-up makes the exit status.
constexpr int kFatalExitStatus = 101;

// Calls run and nothing else; a fatal error of start-up comes back as its value.
std::expected<void, zerovo::app::FatalError> app_main() {
  return zerovo::app::run();
}

// The program's start-up routine: 0 when app_main returns, 101 when it ends in a fatal error.
int start_program(std::expected<void, zerovo::app::FatalError> (*entry)(), int, char**) {
  return entry() ? 0 : kFatalExitStatus;
}

int native_main(int argc, char** argv) {
  // --help, --version and unknown arguments end the program here, before GTK starts.
  if (auto answered = zerovo::app::answer_command_line(argc, argv))
    return *answered;
  return start_program(&app_main, argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  return native_main(argc, argv);
}
