/*
 * Dispatches a page call by scanning a fixed table of nine command names in order. The first exact
 * match decides whether its body is spawned as a task on the app's runtime or run at once on the
 * calling thread. The bodies come from the command entry points and answer the request themselves.
 */
#include "commands/handle_invoke.hpp"

#include <array>
#include <string_view>

#include "commands/command_entry_points.hpp"
#include "shell/channel/command_task.hpp"
#include "shell/channel/runtime.hpp"

namespace zerovo::commands {
namespace {

enum class Runs { task, inline_on_loop };

struct CommandEntry {
  std::string_view name;
  Runs runs;
  void (*invoke)(shell::InvokeRequest&);
};

constexpr std::array<CommandEntry, 9> kCommands{{
    {"get_download_folder", Runs::task, &commands::get_download_folder_invoke},
    {"pick_download_folder", Runs::task, &commands::pick_download_folder_invoke},
    {"write_download_file", Runs::task, &commands::write_download_file_invoke},
    {"read_local_file_for_upload", Runs::task, &commands::read_local_file_for_upload_invoke},
    {"list_download_folder_files", Runs::task, &commands::list_download_folder_files_invoke},
    {"start_file_drag", Runs::inline_on_loop, &commands::start_file_drag_invoke},
    {"register_offline_download", Runs::task, &commands::register_offline_download_invoke},
    {"sync_offline_downloads", Runs::task, &commands::sync_offline_downloads_invoke},
    {"get_offline_library", Runs::task, &commands::get_offline_library_invoke},
}};

}  // namespace

bool handle_invoke(shell::InvokeRequest& request) {
  for (const CommandEntry& entry : kCommands) {
    if (request.command() != entry.name)
      continue;
    shell::CommandBody body = entry.invoke;
    // start_file_drag is the only entry run this way. The request is moved into a local so that,
    // as in the task branch, the caller's object is taken over before the body runs.
    if (entry.runs == Runs::inline_on_loop) {
      shell::InvokeRequest taken = std::move(request);
      shell::run_command_body(taken, body);
      return true;
    }
    // The runtime is read through the request before the request is moved away on the next line;
    // reversing the order would read it from a moved-from object.
    shell::Runtime& runtime = *request.app()->runtime;
    shell::spawn_command_task(runtime, std::move(request), std::move(body));
    return true;
  }
  // An unmatched name leaves the request untouched for the shell to answer.
  return false;
}

}  // namespace zerovo::commands
