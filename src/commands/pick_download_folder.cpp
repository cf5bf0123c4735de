#include "commands/command_entry_points.hpp"
#include "commands/not_available.hpp"

namespace zerovo::commands {

void pick_download_folder_invoke(shell::InvokeRequest& request) { not_available_invoke(request); }

}  // namespace zerovo::commands
