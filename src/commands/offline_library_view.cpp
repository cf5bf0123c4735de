#include "commands/command_entry_points.hpp"
#include "commands/not_available.hpp"

namespace zerovo::commands {

void get_offline_library_invoke(shell::InvokeRequest& request) { not_available_invoke(request); }

}  // namespace zerovo::commands
