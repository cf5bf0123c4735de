#pragma once
// Where the webview keeps its own data, and the one move of that data out of the settings
// store's folder.
//
// WebKit's default web context keeps its data (cookies, local storage, IndexedDB, HSTS, media
// keys, ...) in $XDG_DATA_HOME/<program name>: for this program the application-data folder
// whose files the store opens by name. The shell gives WebKit a data folder of its own beside
// it, "<identifier>.webview", which no store name reaches (the store refuses absolute names,
// `..` and names that leave its folder through a link), and names WebKit's cache folder,
// $XDG_CACHE_HOME/<identifier>, where WebKit kept it already. Earlier versions let WebKit keep
// its data in the store's folder; `move_webview_data` moves exactly WebKit's entries from there
// once, before the web context starts, so nobody is signed out of the service.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zerovo::shell {

struct WebviewFolders {
  std::filesystem::path data;   // WebKit's base data folder
  std::filesystem::path cache;  // WebKit's base cache folder
};

// The webview's folders for the user's data and cache folders ($XDG_DATA_HOME, $XDG_CACHE_HOME).
WebviewFolders webview_folders_in(const std::filesystem::path& data_home,
                                  const std::filesystem::path& cache_home,
                                  std::string_view identifier);

// The same for this user: $XDG_DATA_HOME or ~/.local/share, $XDG_CACHE_HOME or ~/.cache. The
// error is the text of why the user's folders are unknown.
std::expected<WebviewFolders, std::string> webview_folders(std::string_view identifier);

// The names WebKit gives the entries of its base data folder (files with their SQLite
// companions, and folders). Nothing else is WebKit's: the settings file, its
// ".unreadable-..." copies and its temporary files are never among them.
std::span<const std::string_view> webview_data_entries();

// Whether a store file name, as a page wrote it, is one of WebKit's entries or lies inside one
// ("storage/salt", "./mediakeys/v1/x").
bool names_webview_data(std::string_view file_name);

struct WebviewDataMove {
  enum class Outcome {
    already_done,     // the webview's folder exists: moved before, or made by WebKit
    nothing_to_move,  // no entry of WebKit's in the old folder
    moved,
  };
  Outcome outcome = Outcome::nothing_to_move;
  size_t entries = 0;  // how many entries moved
};

// Moves WebKit's entries from `old_folder` into `new_folder`, once: only while `new_folder` does
// not exist. The entries are renamed into `<new_folder>.moving` (never replacing anything),
// which is renamed to `new_folder` when all are there; a move cut short by the end of the
// process goes on from there at the next start. When a rename fails, the entries moved by this
// call go back and the error names the entry and the system's reason: the data stays where it
// was.
std::expected<WebviewDataMove, std::string> move_webview_data(
    const std::filesystem::path& old_folder, const std::filesystem::path& new_folder);

// The store plugin's answer to such a name.
inline constexpr std::string_view kStoreWebviewDataText =
    "store file names may not name the webview's own data";

inline constexpr std::string_view kWebviewFolderSuffix = ".webview";
inline constexpr std::string_view kMovingSuffix = ".moving";

}  // namespace zerovo::shell
