#pragma once
// The sample files that lie directly in the download folder, newest first.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "shell/channel/app.hpp"
#include "shell/channel/invoke_request.hpp"

namespace zerovo::commands {

struct DownloadFolderFile {
  std::string filename;
  std::string path;
  uint64_t size = 0;
  int64_t modified_at = 0;  // whole seconds since 1970-01-01 UTC; 0 for earlier times
};

// The listing; a missing download folder gives an empty list.
std::expected<std::vector<DownloadFolderFile>, std::string> list_download_folder_files(
    shell::App& app);

// The listing of one folder, given as text: the part of the listing after the folder has been
// resolved.
std::expected<std::vector<DownloadFolderFile>, std::string> list_sample_files_in(
    const std::string& folder_text);

// Appends one record as a compact JSON object: filename, path, size, modified_at.
void encode_folder_file(std::string& out, const DownloadFolderFile& file);
// The records as a compact JSON array.
std::string encode_folder_files(std::span<const DownloadFolderFile> files);

}  // namespace zerovo::commands
