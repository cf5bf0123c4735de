// A tiny program for the restart test: on its first run it asks the process plugin to restart
// it; on the second run it exits with 42 plus its argument count (without the program name).

#include <cstdlib>
#include <memory>

#include "shell/plugins/plugins.hpp"
#include "support/test_shell.hpp"

int main(int argc, char**) {
  if (std::getenv("ZEROVO_RESTART_PROBE_RUN"))
    return 42 + (argc - 1);
  ::setenv("ZEROVO_RESTART_PROBE_RUN", "1", 1);
  zerovo::testing::TestShell shell;
  auto plugin = zerovo::shell::process_plugin_init();
  auto slot = std::make_shared<zerovo::testing::ReplySlot>();
  auto request = shell.request("plugin:process|restart", "{}", slot);
  plugin->handle("restart", request);
  return 1;  // the restart failed
}
