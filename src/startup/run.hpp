#pragma once
// Start-up: from the command line's go-ahead to the running event loop.

#include <expected>
#include <functional>
#include <source_location>
#include <string>

#include "context/app_context.hpp"
#include "shell/core/shell_builder.hpp"

namespace zerovo::startup {

// The shell's build-and-run step: builds the application from the builder and the context and
// runs the event loop. Returns only when building fails, with the error's description.
using BuildAndRun = std::function<std::expected<void, std::string>(shell::ShellBuilder builder,
                                                                   context::AppContext context)>;

// A fatal error of start-up, already written to stderr; the process exits with status 101.
// `where` is the place in the source that raised it.
struct FatalError {
  std::string message;
  std::source_location where = std::source_location::current();
};

inline constexpr const char* kRunFailureText = "error while running Mirelo Zerovo desktop app";

// Assembles the shell builder (the five plugins, the setup hook, the command handler), builds
// the application context on its own thread and hands both to `build_and_run`. Does not return
// once the event loop runs. A failed build gives the fatal error
// "error while running Mirelo Zerovo desktop app: <error>".
// main passes the GTK shell's (shell::gtk::build_and_run); the tests pass a recorder.
std::expected<void, FatalError> run(const BuildAndRun& build_and_run);

}  // namespace zerovo::startup
