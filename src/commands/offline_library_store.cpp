/*
 * Keeps the offline library as one JSON array in the settings document. Loading decodes the stored
 * array and saving encodes every entry and replaces the array whole. The two changing operations
 * open the settings, take its update lock, then load, change the list in memory and save before
 * the lock is released, so one call's load-change-save is not interleaved with another holding
 * that lock. The invoke functions read the command argument, run the operation and answer null on
 * success or with the error text.
 */
#include "commands/offline_library_store.hpp"

#include <utility>

#include "commands/command_entry_points.hpp"
#include "commands/settings_access.hpp"
#include "platform/text.hpp"
#include "shell/channel/reply.hpp"
#include "shell/json/json_errors.hpp"

namespace zerovo::commands {

std::expected<std::vector<OfflineDownloadEntry>, std::string> load_offline_library(
    shell::App& app) {
  auto document = open_settings(app);
  if (!document)
    return std::unexpected(document.error());
  // The library is decoded where the document holds it: a copy of a library of tens of
  // thousands of entries first was most of the time of reading it.
  return (*document)->read(kOfflineLibraryKey,
                           [](const shell::Json* value)
                               -> std::expected<std::vector<OfflineDownloadEntry>, std::string> {
                             // An absent key is an empty library rather than an error, so the
                             // first download starts from nothing.
                             if (value == nullptr)
                               return std::vector<OfflineDownloadEntry>();
                             auto decoded = decode_entries_from_array_ref(*value);
                             if (!decoded)
                               return std::unexpected(shell::json_error_text(decoded.error()));
                             return std::move(*decoded);
                           });
}

// Every entry is encoded before anything is stored, so an entry that fails to encode returns its
// error text before store_setting is called and the stored array stays as it was.
std::expected<void, std::string> save_offline_library(
    shell::App& app, const std::vector<OfflineDownloadEntry>& entries) {
  auto document = open_settings(app);
  if (!document)
    return std::unexpected(document.error());
  shell::Json list = shell::Json::array();
  for (const OfflineDownloadEntry& entry : entries) {
    auto value = encode_entry_to_value(entry);
    if (!value)
      return std::unexpected(shell::json_error_text(value.error()));
    list.push_back(std::move(*value));
  }
  return store_setting(**document, std::string(kOfflineLibraryKey), std::move(list));
}

EntryIndex index_entries_by_asset_id(std::vector<OfflineDownloadEntry> entries) {
  EntryIndex index;
  index.reserve(entries.size());
  for (OfflineDownloadEntry& entry : entries) {
    // The key is copied before the entry is moved, because moving the entry leaves its asset_id in
    // an unspecified state.
    std::string key = entry.asset_id;
    index.insert_or_assign(std::move(key), std::move(entry));
  }
  return index;
}

bool is_valid_incoming_entry(const OfflineDownloadEntry& entry) {
  return !platform::is_blank(entry.asset_id) && !platform::is_blank(entry.filename);
}

std::expected<void, std::string> register_offline_download(shell::App& app,
                                                           OfflineDownloadEntry entry) {
  if (!is_valid_incoming_entry(entry))
    return std::unexpected(std::string(kInvalidOfflineEntryText));

  auto document = open_settings(app);
  if (!document)
    return std::unexpected(document.error());
  // The lock lives until the function returns, so the load below and the save at the end both run
  // under it.
  const auto update = (*document)->lock_for_update();

  auto entries = load_offline_library(app);
  if (!entries)
    return std::unexpected(entries.error());
  bool replaced = false;
  // Only the first stored entry with this asset_id is replaced, keeping its place in the list; the
  // break leaves any later duplicates as they are.
  for (OfflineDownloadEntry& stored : *entries) {
    if (stored.asset_id == entry.asset_id) {
      stored = std::move(entry);
      replaced = true;
      break;
    }
  }
  if (!replaced)
    entries->push_back(std::move(entry));
  return save_offline_library(app, *entries);
}

std::expected<void, std::string> sync_offline_downloads(shell::App& app,
                                                        std::vector<OfflineDownloadEntry> entries) {
  auto document = open_settings(app);
  if (!document)
    return std::unexpected(document.error());
  const auto update = (*document)->lock_for_update();

  auto stored = load_offline_library(app);
  if (!stored)
    return std::unexpected(stored.error());
  // Example: stored [A, B] and incoming [B', C, blank] give an index of A, B' and C; the blank
  // entry is skipped, and B' replaces B because incoming entries are assigned after the stored
  // ones.
  EntryIndex index = index_entries_by_asset_id(std::move(*stored));
  for (OfflineDownloadEntry& entry : entries) {
    if (!is_valid_incoming_entry(entry))
      continue;
    std::string key = entry.asset_id;
    index.insert_or_assign(std::move(key), std::move(entry));
  }
  std::vector<OfflineDownloadEntry> merged;
  merged.reserve(index.size());
  // The saved order follows the unordered map's iteration order, not the stored or incoming order.
  for (auto& [asset_id, entry] : index)
    merged.push_back(std::move(entry));
  return save_offline_library(app, merged);
}

void register_offline_download_invoke(shell::InvokeRequest& request) {
  shell::App& app = *request.app();
  auto entry = read_entry_argument(request, "entry");
  if (!entry)
    return shell::command_reply(request, std::unexpected(entry.error()));
  auto registered = register_offline_download(app, std::move(*entry));
  if (!registered)
    return shell::command_reply(request, std::unexpected(registered.error()));
  shell::command_reply(request, shell::null_reply());
}

void sync_offline_downloads_invoke(shell::InvokeRequest& request) {
  shell::App& app = *request.app();
  auto entries = read_entries_argument(request, "entries");
  if (!entries)
    return shell::command_reply(request, std::unexpected(entries.error()));
  auto synced = sync_offline_downloads(app, std::move(*entries));
  if (!synced)
    return shell::command_reply(request, std::unexpected(synced.error()));
  shell::command_reply(request, shell::null_reply());
}

}  // namespace zerovo::commands
