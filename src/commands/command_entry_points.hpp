#pragma once
// The task bodies of the nine page commands: each reads its arguments from the request, runs
// the command and answers the call exactly once.

#include "shell/channel/invoke_request.hpp"

namespace zerovo::commands {

void get_download_folder_invoke(shell::InvokeRequest& request);
void pick_download_folder_invoke(shell::InvokeRequest& request);
void write_download_file_invoke(shell::InvokeRequest& request);
void read_local_file_for_upload_invoke(shell::InvokeRequest& request);
void list_download_folder_files_invoke(shell::InvokeRequest& request);
void start_file_drag_invoke(shell::InvokeRequest& request);
void register_offline_download_invoke(shell::InvokeRequest& request);
void sync_offline_downloads_invoke(shell::InvokeRequest& request);
void get_offline_library_invoke(shell::InvokeRequest& request);

}  // namespace zerovo::commands
