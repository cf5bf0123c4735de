/*
 * Answers every command with an error that names the plugin and the command, and reports each
 * command as handled.
 */
#include "shell/plugins/unavailable_plugin.hpp"

#include "shell/channel/reply.hpp"

namespace zerovo::shell {

bool UnavailablePlugin::handle(std::string_view command, InvokeRequest& request) {
  command_reply(request,
                std::unexpected("The command plugin:" + name_ + "|" + std::string(command) +
                                " is not available in this version of the app"));
  return true;
}

}  // namespace zerovo::shell
