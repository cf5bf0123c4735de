/*
 * Builds the JSON text of command answers and turns a command's result into the single reply sent
 * through the request: success text passes through as it is, an error message becomes a quoted
 * JSON string.
 */
#include "shell/channel/reply.hpp"

namespace zerovo::shell {

JsonText json_reply(const Json& value) {
  return JsonText{to_compact_json(value)};
}

JsonText null_reply() {
  return JsonText{"null"};
}

JsonText string_reply(std::string_view text) {
  JsonText reply;
  append_json_string(reply.text, text);
  return reply;
}

CommandReply error_reply(std::string_view message) {
  return CommandReply{false, string_reply(message).text};
}

void command_reply(InvokeRequest& request, CommandResult result) {
  if (result) {
    request.reply(CommandReply{true, std::move(result->text)});
  } else {
    request.reply(error_reply(result.error()));
  }
}

}  // namespace zerovo::shell
