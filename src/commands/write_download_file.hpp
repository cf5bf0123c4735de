#pragma once
// Storing one downloaded sample: the page sends a name and the whole content; the content is
// written into the download folder under the cleaned name.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "commands/file_rules.hpp"
#include "shell/channel/app.hpp"

namespace zerovo::commands {

inline constexpr std::string_view kFileTypeNotAllowedText = "File type not allowed";
inline constexpr std::string_view kFileTooLargeText = "File too large";

// The type test on the name, then the size test on the byte count (the type test wins).
std::expected<void, std::string> validate_download_file(std::string_view name, uint64_t byte_count);

// Writes the content into the download folder, creating the folder when needed; the answer is
// the written file's path as text.
std::expected<std::string, std::string> write_download_file(shell::App& app,
                                                            std::string_view filename,
                                                            std::span<const uint8_t> bytes);

}  // namespace zerovo::commands
