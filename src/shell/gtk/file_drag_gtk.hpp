#pragma once
// Dragging files out of a window on GTK 3: a drag of a text/uri-list (the files' file:// URIs)
// from the GtkWindow, copy only, with a PNG as the picture under the cursor. The call runs a
// nested main loop until the drag has ended, so page calls and redraws go on meanwhile. Main
// thread only.

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel/window.hpp"

namespace zerovo::shell::gtk {

inline constexpr std::string_view kDragInProgressText = "A drag is already in progress";

// Runs one drag from the window and returns when it has ended. A drop and a cancel (Escape, no
// target under the pointer, a lost grab) both succeed; an error is a drag that cannot start or
// that GTK ends with an error.
std::expected<void, std::string> run_file_drag(GtkWindow* window,
                                               const std::vector<std::filesystem::path>& files,
                                               std::span<const uint8_t> png_image, DragMode mode);

}  // namespace zerovo::shell::gtk
