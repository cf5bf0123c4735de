#pragma once
// Choosing the download folder in the native folder picker.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/channel/app.hpp"

namespace zerovo::commands {

inline constexpr std::string_view kPickFolderTitle = "Choose download folder for Mirelo samples";

// Shows the folder picker (opened at the current download folder when something exists there)
// and stores the chosen folder. Nothing when the user cancelled; the store's error text when the
// choice could not be saved.
std::expected<std::optional<std::string>, std::string> pick_download_folder(shell::App& app);

}  // namespace zerovo::commands
