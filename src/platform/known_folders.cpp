/*
 * Resolves the user's well-known folders from environment variables and the XDG user-dirs file,
 * and reads the process's user id and environment variables. known_folder_path needs a home folder
 * for every folder except app data given by an absolute XDG_DATA_HOME. For user folders it reads
 * user-dirs.dirs in the configuration folder, parses the last valid value for the folder's key,
 * and otherwise falls back to a default name under home. XDG_* variables that are not absolute
 * count as unset.
 */
#include "platform/known_folders.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/text.hpp"

namespace zerovo::platform {
namespace {

using Path = std::filesystem::path;

// An unset or empty HOME counts as no home, which makes known_folder_path report the unknown path
// for everything but a data home taken from XDG_DATA_HOME.
std::optional<Path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    return std::nullopt;
  return Path(home);
}

// Only a value starting with "/" is taken; a relative or empty value is treated as unset, so
// callers fall back to their home-based default.
std::optional<Path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/')
    return std::nullopt;
  return Path(value);
}

struct UserDir {
  const char* key;
  const char* default_name;
};

// Any folder without its own case, public_share included, maps to the public-share key; profile,
// app_data and config never reach here because known_folder_path returns for them first.
UserDir user_dir_of(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::downloads:
      return {"XDG_DOWNLOAD_DIR", "Downloads"};
    case KnownFolder::documents:
      return {"XDG_DOCUMENTS_DIR", "Documents"};
    case KnownFolder::desktop:
      return {"XDG_DESKTOP_DIR", "Desktop"};
    case KnownFolder::music:
      return {"XDG_MUSIC_DIR", "Music"};
    default:
      return {"XDG_PUBLICSHARE_DIR", "Public"};
  }
}

// One value of user-dirs.dirs: "$HOME/Music" or "/absolute/path", in double quotes.
std::optional<Path> parse_user_dir_value(std::string_view value, const Path& home) {
  if (value.size() < 2 || value.front() != '"')
    return std::nullopt;
  // The value ends at the next double quote after the opening one; anything after it on the line
  // is ignored.
  const size_t close = value.find('"', 1);
  if (close == std::string_view::npos)
    return std::nullopt;
  std::string_view inner = value.substr(1, close - 1);
  std::string unescaped;
  for (size_t i = 0; i < inner.size(); ++i) {
    // A backslash makes the following character literal; a backslash that is the last character is
    // kept as is.
    if (inner[i] == '\\' && i + 1 < inner.size())
      ++i;
    unescaped.push_back(inner[i]);
  }
  constexpr std::string_view kHomePrefix = "$HOME";
  if (unescaped.starts_with(kHomePrefix)) {
    std::string rest = unescaped.substr(kHomePrefix.size());
    // Text such as "$HOMEfoo" is rejected rather than read as a folder beside home.
    if (!rest.empty() && rest.front() != '/')
      return std::nullopt;
    // Leading slashes are dropped so that home / rest appends rather than replacing home with an
    // absolute path: "$HOME//Music" gives home/Music, and "$HOME" or "$HOME/" gives home itself.
    while (!rest.empty() && rest.front() == '/')
      rest.erase(rest.begin());
    return rest.empty() ? home : home / rest;
  }
  if (!unescaped.empty() && unescaped.front() == '/')
    return Path(unescaped);
  return std::nullopt;
}

Path config_folder(const Path& home) {
  return absolute_env_path("XDG_CONFIG_HOME").value_or(home / ".config");
}

std::optional<Path> configured_user_dir(const char* key, const Path& home) {
  // A missing or unreadable file yields no lines, so the caller falls back to the default name.
  std::ifstream file(config_folder(home) / "user-dirs.dirs");
  std::optional<Path> found;
  std::string line;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(file, line)) {
    std::string_view text = trim_white_space(line);
    if (!text.starts_with(prefix))
      continue;
    // A later valid line for the key overrides an earlier one, so the last valid assignment wins;
    // an invalid value is skipped without clearing an earlier match.
    if (auto value = parse_user_dir_value(text.substr(prefix.size()), home))
      found = value;
  }
  return found;
}

}  // namespace

std::expected<Path, std::string> known_folder_path(KnownFolder folder) {
  const std::optional<Path> home = home_folder();
  // The data folder is checked before home because an absolute XDG_DATA_HOME needs no home.
  if (folder == KnownFolder::app_data) {
    if (auto data_home = absolute_env_path("XDG_DATA_HOME"))
      return *data_home;
    if (!home)
      return std::unexpected(std::string(kUnknownPathText));
    return *home / ".local" / "share";
  }
  if (!home)
    return std::unexpected(std::string(kUnknownPathText));
  if (folder == KnownFolder::profile)
    return *home;
  if (folder == KnownFolder::config)
    return config_folder(*home);
  const UserDir dir = user_dir_of(folder);
  if (auto configured = configured_user_dir(dir.key, *home))
    return *configured;
  return *home / dir.default_name;
}

std::string current_user_id() {
  return std::to_string(::getuid());
}

std::optional<std::string> env_read_var(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // A value that is not valid UTF-8 is reported as unset rather than converted.
  if (value == nullptr || !is_valid_utf8(value))
    return std::nullopt;
  return std::string(value);
}

}  // namespace zerovo::platform
