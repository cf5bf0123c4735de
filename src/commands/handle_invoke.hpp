#pragma once
// The command dispatcher: the shell's command handler for every page call that passed the
// access check and is not addressed to a plugin.

#include "shell/channel/invoke_request.hpp"

namespace zerovo::commands {

// Matches the whole command name, byte for byte, against the nine commands. A handled request
// is taken over (moved into a task of the runtime, or run here for start_file_drag) and is
// answered exactly once. For any other name the request is left untouched and the result is
// false: the shell then answers "Command NAME not found".
bool handle_invoke(shell::InvokeRequest& request);

}  // namespace zerovo::commands
