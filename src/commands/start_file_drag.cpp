#include "commands/command_entry_points.hpp"
#include "commands/not_available.hpp"

namespace zerovo::commands {

void start_file_drag_invoke(shell::InvokeRequest& request) {
  not_available_invoke(request);
}

}  // namespace zerovo::commands
