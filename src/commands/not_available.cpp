/*
 * Answers a command this build lacks with an error naming it, for example "The command foo is not
 * available in this version of the app".
 */
#include "commands/not_available.hpp"

#include "shell/channel/reply.hpp"

namespace zerovo::commands {

std::string not_available_text(std::string_view command) {
  return "The command " + std::string(command) + " is not available in this version of the app";
}

void not_available_invoke(shell::InvokeRequest& request) {
  shell::command_reply(request, std::unexpected(not_available_text(request.command())));
}

}  // namespace zerovo::commands
