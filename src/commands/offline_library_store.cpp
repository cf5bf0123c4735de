#include "commands/command_entry_points.hpp"
#include "commands/not_available.hpp"

namespace zerovo::commands {

void register_offline_download_invoke(shell::InvokeRequest& request) { not_available_invoke(request); }

void sync_offline_downloads_invoke(shell::InvokeRequest& request) { not_available_invoke(request); }

}  // namespace zerovo::commands
