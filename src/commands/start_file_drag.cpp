#include "commands/start_file_drag.hpp"

#include <optional>
#include <vector>

#include "commands/command_entry_points.hpp"
#include "commands/download_folder.hpp"
#include "commands/drag_image.hpp"
#include "commands/file_rules.hpp"
#include "commands/page_path.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/channel/event_loop.hpp"
#include "shell/channel/reply.hpp"

namespace zerovo::commands {
namespace {

// The final name of the path as text; empty when there is none or it is not valid UTF-8.
std::string tested_name(const platform::Path& path) {
  auto name = platform::path_file_name(path);
  if (!name)
    return {};
  return platform::path_to_valid_text(*name).value_or(std::string());
}

}  // namespace

DragResult drag_file_out(shell::Window& window, const platform::Path& canonical_path) {
  if (!window.pointer_button_held())
    return {};
  std::vector<platform::Path> files{canonical_path};
  std::vector<uint8_t> image(kDragImagePng.begin(), kDragImagePng.end());
  return window.start_os_file_drag(std::move(files), std::move(image), shell::DragMode::copy);
}

void drag_file_on_main_thread(DragTask task) {
  DragResult result = drag_file_out(*task.window, task.canonical_path);
  // Nothing to do when the caller no longer waits: the result is dropped.
  (void)task.sender.send(std::move(result));
}

DragResult start_file_drag(shell::App& app, std::shared_ptr<shell::Window> window,
                           std::string_view path) {
  // The folder comes first, so that even a call with an empty path stores the default folder.
  auto folder = resolve_download_folder(app);
  if (!folder)
    return std::unexpected(folder.error());

  auto canonical_path = canonical_page_path(path);
  if (!canonical_path)
    return std::unexpected(canonical_path.error());

  auto canonical_folder = platform::fs_canonical_path(platform::path_from_text(*folder));
  if (!canonical_folder)
    return std::unexpected(platform::io_error_text(canonical_folder.error()));

  if (!platform::path_has_prefix(*canonical_path, *canonical_folder))
    return std::unexpected(std::string(kOutsideDownloadFolderText));
  if (!platform::fs_is_regular_file(*canonical_path))
    return std::unexpected(std::string(kNotAFileText));
  if (!has_allowed_suffix(tested_name(*canonical_path)))
    return std::unexpected(std::string(kDragTypeNotAllowedText));

  auto [sender, receiver] = shell::reply_channel<DragResult>();
  DragTask task{std::move(window), std::move(*canonical_path), std::move(sender)};
  // On the event-loop thread the drag runs to its end within the hand-over.
  auto handed = shell::hand_to_event_loop(*app.event_loop, [task = std::move(task)]() mutable {
    drag_file_on_main_thread(std::move(task));
  });
  if (!handed)
    return std::unexpected(handed.error());

  std::optional<DragResult> result = receiver.receive();
  if (!result)
    return std::unexpected(std::string(kDragFailedText));
  return std::move(*result);
}

void start_file_drag_invoke(shell::InvokeRequest& request) {
  auto window = shell::argument_window(request);
  if (!window)
    return shell::command_reply(request, std::unexpected(window.error()));
  auto path = shell::argument_text(request, "path");
  if (!path)
    return shell::command_reply(request, std::unexpected(path.error()));
  auto dragged = start_file_drag(*request.app(), std::move(*window), *path);
  if (!dragged)
    return shell::command_reply(request, std::unexpected(dragged.error()));
  shell::command_reply(request, shell::null_reply());
}

}  // namespace zerovo::commands
