#pragma once
// The desktop's own dialogs, as the dialog plugin uses them. Every call blocks the calling
// worker thread while the dialog is shown on the main thread, and never runs on the main thread
// itself. The folder picker of the commands is one of them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/channel/folder_picker.hpp"

namespace zerovo::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "wav"
};

struct FileDialogOptions {
  std::string title;
  std::optional<std::filesystem::path> default_path;  // a folder to open at, or a file name
  bool directory = false;                             // choose folders rather than files
  bool multiple = false;
  bool can_create_directories = true;
  std::vector<FileFilter> filters;
};

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageDialogOptions {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

class NativeDialogs : public FolderPicker {
 public:
  // The chosen files or folders; nothing when cancelled.
  virtual std::optional<std::vector<std::filesystem::path>> open(
      const FileDialogOptions& options) = 0;
  virtual std::optional<std::filesystem::path> save(const FileDialogOptions& options) = 0;
  // True when the user confirmed (OK or Yes), false otherwise.
  virtual bool message(const MessageDialogOptions& options) = 0;
};

}  // namespace zerovo::shell
