#pragma once
// Replacing a file's content so that readers see either the old or the new content whole.

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/fs.hpp"

namespace zerovo::shell {

// Writes the content to a new file beside the target, flushes it to the disk and renames it
// over the target. A crash or a full disk at any point leaves the old file untouched.
std::expected<void, platform::FsError> replace_file_atomically(const std::filesystem::path& target,
                                                               std::string_view content);

}  // namespace zerovo::shell
