#pragma once
// The reading side of the offline library: the stored entries joined with the sample files of
// the download folder by lower-cased file name, plus one item for every listed file that no
// entry names, newest first by `downloaded_at` (compared byte by byte, stable).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/list_download_folder_files.hpp"
#include "commands/offline_entry.hpp"
#include "shell/channel/app.hpp"

namespace zerovo::commands {

struct OfflineLibraryItem {
  // The ten fields of the stored record, in the same order; empty optional values for a file
  // that no record names.
  OfflineDownloadEntry entry;
  std::optional<std::string> path;
  bool on_disk = false;  // true exactly when `path` is present

  bool operator==(const OfflineLibraryItem&) const = default;
};

inline constexpr std::string_view kLocalAssetPrefix = "local:";

// The item of a listed file that no entry names; `lowered` is its lower-cased file name and
// `stamp` its modification time as append_utc_timestamp writes it.
OfflineLibraryItem make_local_library_item(const DownloadFolderFile& file, std::string_view lowered,
                                           std::string_view stamp);
// The name up to, not including, its last full stop; the whole name when it has none.
std::string title_from_file_name(std::string_view filename);
// Seconds since 1970-01-01 UTC as "YYYY-MM-DDTHH:MM:SSZ"; times before 1970 give 1970, years
// past 9999 get as many digits as they need.
std::string format_utc_timestamp(int64_t seconds);
// The same, appended to `out`.
void append_utc_timestamp(int64_t seconds, std::string& out);
// The entry items plus the local items of the listing, in library order.
std::vector<OfflineLibraryItem> assemble_offline_library(
    std::vector<OfflineDownloadEntry> entries, const std::vector<DownloadFolderFile>& listing);

// The item as one compact JSON object with all twelve keys in field order.
void encode_library_item(const OfflineLibraryItem& item, std::string& out);
void encode_on_disk_field(bool on_disk, std::string& out);
// The items as a compact JSON array.
std::string encode_library_items(const std::vector<OfflineLibraryItem>& items);

// Loads the stored entries, lists the download folder and joins them.
std::expected<std::vector<OfflineLibraryItem>, std::string> get_offline_library(shell::App& app);

}  // namespace zerovo::commands
