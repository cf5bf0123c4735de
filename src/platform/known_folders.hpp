#pragma once
// The user's well-known folders and the process environment.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zerovo::platform {

enum class KnownFolder {
  profile,
  downloads,
  documents,
  desktop,
  music,
  public_share,
  app_data,
  config,
};

// The folder's path, or "unknown path" when the system has none for the user. The profile is
// $HOME; the application-data folder is $XDG_DATA_HOME or ~/.local/share; the configuration
// folder $XDG_CONFIG_HOME or ~/.config; the others come from the XDG user directories
// (~/.config/user-dirs.dirs) with the usual defaults.
std::expected<std::filesystem::path, std::string> known_folder_path(KnownFolder folder);

// The real user id of the process, in decimal.
std::string current_user_id();

// The variable's value, or nothing when it is not set or its value is not valid UTF-8.
std::optional<std::string> env_read_var(std::string_view name);

inline constexpr std::string_view kUnknownPathText = "unknown path";

}  // namespace zerovo::platform
