#include "shell/store/webview_data.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/fs.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"

namespace zerovo::shell {
namespace fs = std::filesystem;

namespace {

// What WebKitGTK keeps in its base data folder: WebKit's own default names for each kind of
// website data, and the cookie file the shell names beside them. SQLite files come with their
// journal, log and shared-memory files.
constexpr std::array<std::string_view, 15> kWebviewDataEntries = {
    "cookies.sqlite",
    "cookies.sqlite-journal",
    "cookies.sqlite-wal",
    "cookies.sqlite-shm",
    "hsts-storage.sqlite",
    "hsts-storage.sqlite-journal",
    "hsts-storage.sqlite-wal",
    "hsts-storage.sqlite-shm",
    "storage",            // the salt, and each origin's local storage, IndexedDB and caches
    "localstorage",       // local storage
    "databases",          // IndexedDB and Web SQL
    "mediakeys",          // encrypted-media sessions and their salt
    "serviceworkers",     // service-worker registrations
    "itp",                // tracking-prevention statistics
    "deviceidhashsalts",  // the salts of media-device ids
};

std::optional<fs::path> absolute_env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/')
    return std::nullopt;
  return fs::path(value);
}

bool exists_without_following(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Puts back what a failed move had moved, the last first.
void put_back(const std::vector<fs::path>& moved, const fs::path& staging,
              const fs::path& old_folder) {
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    (void)::renameat2(AT_FDCWD, (staging / *it).c_str(), AT_FDCWD, (old_folder / *it).c_str(),
                      RENAME_NOREPLACE);
  }
  // Only when empty: entries of a move cut short earlier stay for the next start.
  (void)::rmdir(staging.c_str());
}

}  // namespace

WebviewFolders webview_folders_in(const fs::path& data_home, const fs::path& cache_home,
                                  std::string_view identifier) {
  const std::string name(identifier);
  return {data_home / (name + std::string(kWebviewFolderSuffix)), cache_home / name};
}

std::expected<WebviewFolders, std::string> webview_folders(std::string_view identifier) {
  auto data_home = platform::known_folder_path(platform::KnownFolder::app_data);
  if (!data_home)
    return std::unexpected(data_home.error());
  std::optional<fs::path> cache_home = absolute_env_path("XDG_CACHE_HOME");
  if (!cache_home) {
    auto home = platform::known_folder_path(platform::KnownFolder::profile);
    if (!home)
      return std::unexpected(home.error());
    cache_home = *home / ".cache";
  }
  return webview_folders_in(*data_home, *cache_home, identifier);
}

std::span<const std::string_view> webview_data_entries() {
  return kWebviewDataEntries;
}

bool names_webview_data(std::string_view file_name) {
  const fs::path normal = platform::path_from_text(file_name).lexically_normal();
  if (normal.empty())
    return false;
  const std::string first = normal.begin()->string();
  for (std::string_view entry : kWebviewDataEntries) {
    if (first == entry)
      return true;
  }
  return false;
}

std::expected<WebviewDataMove, std::string> move_webview_data(const fs::path& old_folder,
                                                              const fs::path& new_folder) {
  if (exists_without_following(new_folder))
    return WebviewDataMove{WebviewDataMove::Outcome::already_done, 0};
  const fs::path staging = new_folder.native() + std::string(kMovingSuffix);
  std::vector<fs::path> present;
  for (std::string_view entry : kWebviewDataEntries) {
    if (exists_without_following(old_folder / entry))
      present.emplace_back(entry);
  }
  if (present.empty() && !exists_without_following(staging))
    return WebviewDataMove{WebviewDataMove::Outcome::nothing_to_move, 0};

  std::error_code ec;
  fs::create_directories(new_folder.parent_path(), ec);
  if (::mkdir(staging.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(platform::path_to_text(staging) + ": " + platform::os_error_text(errno));
  std::vector<fs::path> moved;
  for (const fs::path& entry : present) {
    if (::renameat2(AT_FDCWD, (old_folder / entry).c_str(), AT_FDCWD, (staging / entry).c_str(),
                    RENAME_NOREPLACE) != 0) {
      const int error = errno;
      put_back(moved, staging, old_folder);
      return std::unexpected(platform::path_to_text(old_folder / entry) + ": " +
                             platform::os_error_text(error));
    }
    moved.push_back(entry);
  }
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, new_folder.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    put_back(moved, staging, old_folder);
    return std::unexpected(platform::path_to_text(new_folder) + ": " + platform::os_error_text(error));
  }
  return WebviewDataMove{WebviewDataMove::Outcome::moved, moved.size()};
}

}  // namespace zerovo::shell
