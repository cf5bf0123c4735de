#include "commands/list_download_folder_files.hpp"

#include <algorithm>
#include <utility>

#include "commands/command_entry_points.hpp"
#include "commands/download_folder.hpp"
#include "commands/file_rules.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "shell/channel/reply.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::commands {

std::expected<std::vector<DownloadFolderFile>, std::string> list_download_folder_files(
    shell::App& app) {
  auto folder = get_download_folder(app);
  if (!folder)
    return std::unexpected(folder.error());
  return list_sample_files_in(*folder);
}

std::expected<std::vector<DownloadFolderFile>, std::string> list_sample_files_in(
    const std::string& folder_text) {
  const platform::Path folder = platform::path_from_text(folder_text);
  // A folder that is missing or cannot be examined holds no samples; it is not created here.
  if (!platform::fs_file_info(folder))
    return std::vector<DownloadFolderFile>{};

  // One pass: kind, size and time come with each entry; no file is opened. Each record is
  // made straight from the entry, its path from the folder's text written once.
  const std::string prefix = platform::path_to_text(platform::path_join(folder, platform::Path()));
  std::vector<DownloadFolderFile> files;
  auto visited = platform::fs_visit_folder(folder, [&](const platform::FolderEntryView& entry) {
    // Folders, links (also links to files) and other special entries are not samples.
    if (entry.kind != platform::EntryKind::regular || entry.is_link)
      return;
    std::string filename = platform::to_valid_utf8(entry.name);
    if (!has_allowed_suffix(filename))
      return;
    std::string path;
    path.reserve(prefix.size() + filename.size());
    path.append(prefix).append(filename);
    files.push_back(
        DownloadFolderFile{std::move(filename), std::move(path), entry.size, entry.modified_at});
  });
  if (!visited)
    return std::unexpected(platform::io_error_text(visited.error()));

  // Newest first. The times are sorted with the files' places beside them, and each file then
  // moves once: sorting the files themselves moved every file about log2(n) times.
  std::vector<std::pair<int64_t, uint32_t>> order(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    order[i] = {files[i].modified_at, static_cast<uint32_t>(i)};
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<DownloadFolderFile> sorted;
  sorted.reserve(files.size());
  for (const auto& [time, place] : order)
    sorted.push_back(std::move(files[place]));
  return sorted;
}

void encode_folder_file(std::string& out, const DownloadFolderFile& file) {
  out += "{\"filename\":";
  shell::append_json_string(out, file.filename);
  out += ",\"path\":";
  shell::append_json_string(out, file.path);
  out += ",\"size\":";
  out += std::to_string(file.size);
  out += ",\"modified_at\":";
  out += std::to_string(file.modified_at);
  out += '}';
}

std::string encode_folder_files(std::span<const DownloadFolderFile> files) {
  std::string out = "[";
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0)
      out += ',';
    encode_folder_file(out, files[i]);
  }
  out += ']';
  return out;
}

void list_download_folder_files_invoke(shell::InvokeRequest& request) {
  auto files = list_download_folder_files(*request.app());
  if (!files)
    return shell::command_reply(request, std::unexpected(files.error()));
  shell::command_reply(request, shell::JsonText{encode_folder_files(*files)});
}

}  // namespace zerovo::commands
