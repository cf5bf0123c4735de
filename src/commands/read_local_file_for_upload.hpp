#pragma once
// Handing the whole content of one local file to a page: the path is made canonical, judged by
// the upload guard, tested for type and size, and the file is read whole.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/page_path.hpp"
#include "platform/bytes.hpp"
#include "shell/channel/app.hpp"

namespace zerovo::commands {

struct LocalFilePayload {
  std::string filename;
  platform::Bytes bytes;
  std::optional<std::string> mime_type;
};

inline constexpr std::string_view kUploadTypeNotAllowedText = "File type not allowed for upload";
inline constexpr std::string_view kUploadFallbackName = "file";

// "File too large — maximum 500 MB per file."
std::string format_upload_size_error();
// The name, or "file" when there is none.
std::string upload_name_or_default(std::optional<std::string> name);
std::expected<void, std::string> validate_upload_type(std::string_view name);

// Compact JSON: {"filename":…,"bytes":[0,127,255],"mime_type":…}. The byte array is written
// straight into the text, about four characters per byte.
std::string encode_local_file_payload(const LocalFilePayload& payload);
// The same with null in place of the byte array, for an answer whose bytes travel beside it.
std::string encode_local_file_payload_without_bytes(const LocalFilePayload& payload);

std::expected<LocalFilePayload, std::string> read_local_file_for_upload(shell::App& app,
                                                                        std::string_view path);

}  // namespace zerovo::commands
