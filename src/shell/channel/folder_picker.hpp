#pragma once
// The dialog facility's folder picker.

#include <filesystem>
#include <optional>
#include <string>

namespace zerovo::shell {

struct FolderPickerOptions {
  std::string title;
  std::optional<std::filesystem::path> start_folder;
};

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Shows the dialog on the main thread and blocks the calling (worker) thread until the user
  // closes it: the chosen folder, or nothing when the user cancelled.
  virtual std::optional<std::filesystem::path> pick_folder(const FolderPickerOptions& options) = 0;
};

}  // namespace zerovo::shell
