#pragma once
// Storing one downloaded sample: the page sends a name and the whole content; the content is
// written into the download folder under the cleaned name.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "commands/file_rules.hpp"
#include "platform/fs.hpp"
#include "shell/channel/app.hpp"

namespace zerovo::commands {

inline constexpr std::string_view kFileTypeNotAllowedText = "File type not allowed";
inline constexpr std::string_view kFileTooLargeText = "File too large";

// The type test on the name, then the size test on the byte count (the type test wins).
std::expected<void, std::string> validate_download_file(std::string_view name, uint64_t byte_count);

// A written sample: its path as text (the answer), and the file it replaced, held until this is
// dropped, after the answer is on its way (platform::ReplacedFile).
struct WrittenDownload {
  std::string path;
  platform::ReplacedFile replaced;
};

// Writes the content into the download folder, creating the folder when needed.
std::expected<WrittenDownload, std::string> write_download_file(shell::App& app,
                                                                std::string_view filename,
                                                                std::span<const uint8_t> bytes);

}  // namespace zerovo::commands
