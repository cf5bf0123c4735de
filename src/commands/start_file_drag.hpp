#pragma once
// Dragging one sample file out of the window into another program. Only regular files inside
// the download folder whose names end in a sample suffix are dragged; the drag always offers
// the file's canonical path, to copy, with the drag image under the cursor. The command runs on
// the event-loop thread and answers once the drag has ended, dropped or cancelled alike.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs.hpp"
#include "shell/channel/app.hpp"
#include "shell/channel/one_shot.hpp"
#include "shell/channel/window.hpp"

namespace zerovo::commands {

inline constexpr std::string_view kOutsideDownloadFolderText =
    "File is outside the download folder";
inline constexpr std::string_view kDragTypeNotAllowedText = "File type not allowed";
inline constexpr std::string_view kDragFailedText = "Drag operation failed";
using DragResult = std::expected<void, std::string>;

// What the drag needs on the event-loop thread, owned by the task until it has answered.
struct DragTask {
  std::shared_ptr<shell::Window> window;
  platform::Path canonical_path;
  shell::OneShotSender<DragResult> sender;
};

// Drags the one file from the window, in copy mode, with the drag image, and succeeds once the
// drag has ended. Without a held pointer button no drag starts and the call succeeds as a
// cancelled drag does: such a drag would follow the pointer until the next click anywhere and
// drop the file wherever that is.
DragResult drag_file_out(shell::Window& window, const platform::Path& canonical_path);
// Runs the drag and sends its result; a result nobody waits for any more is dropped.
void drag_file_on_main_thread(DragTask task);

// The command's body: checks the path, then drags the file from the window. May be called on
// any thread; the drag itself always runs on the event-loop thread.
DragResult start_file_drag(shell::App& app, std::shared_ptr<shell::Window> window,
                           std::string_view path);

}  // namespace zerovo::commands
