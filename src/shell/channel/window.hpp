#pragma once
// A window and its webview, as commands and the setup hook see them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zerovo::shell {

enum class DragMode { copy };

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  // Frame and title bar on or off.
  virtual std::expected<void, std::string> set_decorations(bool on) = 0;
  virtual std::expected<void, std::string> set_shadow(bool on) = 0;
  // Whether a pointer button is held down now: a drag out of the window follows the press that
  // the user holds. Main thread only.
  virtual bool pointer_button_held() const = 0;
  // Starts an operating-system drag of the files from this window with the PNG as the drag
  // image, and returns when the user has dropped or cancelled. Main thread only.
  virtual std::expected<void, std::string> start_os_file_drag(
      std::vector<std::filesystem::path> files, std::vector<uint8_t> png_image, DragMode mode) = 0;
};

class Webview {
 public:
  virtual ~Webview() = default;
  virtual std::string label() const = 0;
  // The window that holds this webview.
  virtual std::shared_ptr<Window> window() const = 0;
};

}  // namespace zerovo::shell
