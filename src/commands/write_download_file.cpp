/*
 * Handles the command that stores one downloaded file. write_download_file_invoke reads the
 * filename and bytes arguments and passes them to write_download_file. That function validates
 * them, creates the download folder when needed, replaces the target file and returns the written
 * path as the answer. Each failure becomes the command's error reply.
 */
#include "commands/write_download_file.hpp"

#include "commands/command_entry_points.hpp"
#include "commands/download_folder.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/channel/reply.hpp"

namespace zerovo::commands {

// The size limit is inclusive: a byte count equal to kMaxFileBytes passes, and one byte more is
// refused.
std::expected<void, std::string> validate_download_file(std::string_view name,
                                                        uint64_t byte_count) {
  if (!has_allowed_suffix(name))
    return std::unexpected(std::string(kFileTypeNotAllowedText));
  if (byte_count > kMaxFileBytes)
    return std::unexpected(std::string(kFileTooLargeText));
  return {};
}

std::expected<WrittenDownload, std::string> write_download_file(shell::App& app,
                                                                std::string_view filename,
                                                                std::span<const uint8_t> bytes) {
  // The name as sent is tested, before anything on disk or in the settings is touched.
  if (auto valid = validate_download_file(filename, bytes.size()); !valid) {
    return std::unexpected(valid.error());
  }
  auto folder_text = get_download_folder(app);
  if (!folder_text)
    return std::unexpected(folder_text.error());
  const platform::Path folder = platform::path_from_text(*folder_text);
  if (auto made = platform::fs_make_folders(folder); !made) {
    return std::unexpected(platform::io_error_text(made.error()));
  }
  // The file is named by the sanitized name, while the suffix test above ran on the name as sent.
  const platform::Path target =
      platform::path_join(folder, platform::path_from_text(sanitize_file_name(filename)));
  // fs_replace_file returns the replaced file, which WrittenDownload keeps until it is dropped.
  auto written = platform::fs_replace_file(target, bytes);
  if (!written)
    return std::unexpected(platform::io_error_text(written.error()));
  return WrittenDownload{platform::path_to_text(target), std::move(*written)};
}

void write_download_file_invoke(shell::InvokeRequest& request) {
  // A missing or malformed argument ends the command with its own error reply; bytes is read only
  // after filename is valid.
  auto filename = shell::argument_text(request, "filename");
  if (!filename)
    return shell::command_reply(request, std::unexpected(filename.error()));
  auto bytes = shell::argument_bytes(request, "bytes");
  if (!bytes)
    return shell::command_reply(request, std::unexpected(bytes.error()));
  auto written = write_download_file(*request.app(), *filename, *bytes);
  if (!written)
    return shell::command_reply(request, std::unexpected(written.error()));
  shell::command_reply(request, shell::string_reply(written->path));
  // The replaced file, if any, is freed here, with the answer already on its way.
}

}  // namespace zerovo::commands
