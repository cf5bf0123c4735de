/*
 * Lets the user choose the download folder in the folder picker and answers the page's command
 * with the result. The picker opens at the current folder when something exists there, and the
 * choice is stored before it is returned.
 */
#include "commands/pick_download_folder.hpp"

#include "commands/command_entry_points.hpp"
#include "commands/download_folder.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "shell/channel/folder_picker.hpp"
#include "shell/channel/reply.hpp"

namespace zerovo::commands {

std::expected<std::optional<std::string>, std::string> pick_download_folder(shell::App& app) {
  // The current folder; when it cannot be resolved the dialog simply opens without a start.
  const std::expected<std::string, std::string> current = get_download_folder(app);

  if (!app.folder_picker)
    return std::unexpected(std::string("the folder picker is not available"));
  shell::FolderPicker& picker = *app.folder_picker;
  shell::FolderPickerOptions options;
  options.title = std::string(kPickFolderTitle);
  if (current) {
    const platform::Path start = platform::path_from_text(*current);
    // Anything that exists there will do (a folder, a file, a link to either).
    if (platform::fs_file_info(start))
      options.start_folder = start;
  }

  const std::optional<std::filesystem::path> chosen = picker.pick_folder(options);
  if (!chosen)
    return std::optional<std::string>();

  std::string text = platform::path_to_text(*chosen);
  // The chosen text is returned only after it has been stored; a failed store gives the store's
  // error text instead of the choice.
  if (auto stored = store_download_folder(app, text); !stored) {
    return std::unexpected(stored.error());
  }
  return std::optional<std::string>(std::move(text));
}

void pick_download_folder_invoke(shell::InvokeRequest& request) {
  auto picked = pick_download_folder(*request.app());
  if (!picked)
    return shell::command_reply(request, std::unexpected(picked.error()));
  // When the user cancels the picker, the page gets null rather than an error.
  if (!*picked)
    return shell::command_reply(request, shell::null_reply());
  shell::command_reply(request, shell::string_reply(**picked));
}

}  // namespace zerovo::commands
