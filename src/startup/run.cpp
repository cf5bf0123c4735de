/*
 * Assembles the shell builder with five plugins, the window setup hook and the command dispatcher,
 * then builds the application context and hands both, moved, to the caller's build-and-run step. A
 * failure in either stage is written to stderr as a thread-style report named "main" before it is
 * returned.
 */
#include "startup/run.hpp"

#include "commands/handle_invoke.hpp"
#include "platform/fatal_report.hpp"
#include "shell/plugins/plugins.hpp"
#include "startup/setup_main_window.hpp"

namespace zerovo::startup {
namespace {

// Writes the fatal error's report to stderr, in the form of a failed thread's report.
void print_fatal_error(const FatalError& fatal) {
  platform::write_fatal_report("main", fatal.where, fatal.message);
}

}  // namespace

std::expected<void, FatalError> run(const BuildAndRun& build_and_run) {
  shell::ShellBuilder builder;
  builder.register_plugin(shell::dialog_plugin_init());
  builder.register_plugin(shell::opener_plugin_init());
  builder.register_plugin(shell::store_plugin_init());
  builder.register_plugin(shell::updater_plugin_init());
  builder.register_plugin(shell::process_plugin_init());
  builder.set_setup_hook(&setup_main_window);
  builder.set_command_handler(&commands::handle_invoke);

  context::EmbeddedAssetTable table = context::embedded_asset_table();
  auto app_context = context::build_context_on_thread(table);
  if (!app_context) {
    // Because the FatalError is built here, its defaulted `where` records this spot in run, not a
    // place inside the context builder.
    FatalError fatal{std::move(app_context.error())};
    print_fatal_error(fatal);
    return std::unexpected(std::move(fatal));
  }

  // The builder and context are moved in and must not be used afterwards. A successful return
  // means the step came back without an error.
  auto ran = build_and_run(std::move(builder), std::move(*app_context));
  if (!ran) {
    // Example: an error text "no display" becomes "error while running Mirelo Zerovo desktop app:
    // no display".
    FatalError fatal{std::string(kRunFailureText) + ": " + ran.error()};
    print_fatal_error(fatal);
    return std::unexpected(std::move(fatal));
  }
  return {};
}

}  // namespace zerovo::startup
