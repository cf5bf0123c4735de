#include "commands/command_entry_points.hpp"
#include "commands/not_available.hpp"

namespace zerovo::commands {

void read_local_file_for_upload_invoke(shell::InvokeRequest& request) { not_available_invoke(request); }

}  // namespace zerovo::commands
