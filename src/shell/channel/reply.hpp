#pragma once
// The answers of a command: a JSON success body, or an error text sent as a JSON string.

#include <expected>
#include <string>

#include "shell/channel/invoke_request.hpp"

namespace zerovo::shell {

// A success body already written as compact JSON text.
struct JsonText {
  std::string text;
};

using CommandResult = std::expected<JsonText, std::string>;

JsonText json_reply(const Json& value);
JsonText null_reply();
JsonText string_reply(std::string_view text);

// Answers the call with the result: the JSON text as the success body, or the error text as
// a JSON string.
void command_reply(InvokeRequest& request, CommandResult result);
CommandReply error_reply(std::string_view message);

}  // namespace zerovo::shell
