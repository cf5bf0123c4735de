#pragma once
#include <string>
#include <string_view>

#include "shell/channel/invoke_request.hpp"

namespace zerovo::commands {

// The answer of a command that this build does not carry yet.
std::string not_available_text(std::string_view command);
void not_available_invoke(shell::InvokeRequest& request);

}  // namespace zerovo::commands
