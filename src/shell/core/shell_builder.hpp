#pragma once
// What start-up hands the shell before it builds the application: the plugins in registration
// order, the setup hook of the windows and the command handler. Nothing here needs a display.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/channel/app.hpp"
#include "shell/channel/invoke_request.hpp"
#include "shell/plugins/plugin.hpp"

namespace zerovo::shell {

// Called once on the main thread, right after the configured windows exist.
using SetupHook = std::expected<void, std::string> (*)(App& app);
// Takes every page call that passed the access check and is not addressed to a plugin. False
// leaves the request untouched; the shell then answers "Command NAME not found".
using CommandHandler = bool (*)(InvokeRequest& request);

class ShellBuilder {
 public:
  void register_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
  void set_setup_hook(SetupHook hook) { setup_hook_ = hook; }
  void set_command_handler(CommandHandler handler) { command_handler_ = handler; }

  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
  std::vector<std::unique_ptr<Plugin>> take_plugins() { return std::move(plugins_); }
  SetupHook setup_hook() const { return setup_hook_; }
  CommandHandler command_handler() const { return command_handler_; }

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_hook_ = nullptr;
  CommandHandler command_handler_ = nullptr;
};

}  // namespace zerovo::shell
