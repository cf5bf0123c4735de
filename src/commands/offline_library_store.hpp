#pragma once
// The offline library in the settings file: the list of OfflineDownloadEntry records under
// "offline_library", read whole and written whole, and the two commands that change it.
//
// Every change of the list holds the settings document's update lock from the load to the
// save, so calls that overlap in time never undo each other's changes.

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/offline_entry.hpp"
#include "shell/channel/app.hpp"

namespace zerovo::commands {

inline constexpr std::string_view kOfflineLibraryKey = "offline_library";
inline constexpr std::string_view kInvalidOfflineEntryText = "Invalid offline entry";

using EntryIndex = std::unordered_map<std::string, OfflineDownloadEntry>;

// The stored list; an absent key is an empty list. A value that is not an array, or an element
// that cannot be decoded, gives the JSON error's text.
std::expected<std::vector<OfflineDownloadEntry>, std::string> load_offline_library(shell::App& app);
// Replaces the stored list with this one and saves the settings file.
std::expected<void, std::string> save_offline_library(
    shell::App& app, const std::vector<OfflineDownloadEntry>& entries);

// The entries by `asset_id`; of equal identifiers the later entry wins.
EntryIndex index_entries_by_asset_id(std::vector<OfflineDownloadEntry> entries);

// An incoming entry counts when its `asset_id` and `filename` are not blank.
bool is_valid_incoming_entry(const OfflineDownloadEntry& entry);

// Records one download: replaces the first stored entry with the same `asset_id` in place, or
// appends the entry. A blank `asset_id` or `filename` is refused before the store is opened.
std::expected<void, std::string> register_offline_download(shell::App& app,
                                                           OfflineDownloadEntry entry);
// Merges a list sent by the page into the stored one: later entries win by `asset_id`, blank
// incoming entries are dropped silently, and nothing stored is ever removed.
std::expected<void, std::string> sync_offline_downloads(shell::App& app,
                                                        std::vector<OfflineDownloadEntry> entries);

}  // namespace zerovo::commands
