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

// Removes the temporary files that saves of the target left behind when they were cut short
// (".<name>.tmp-XXXXXX" beside it). Nothing is reported: a file that stays is only clutter.
void remove_leftover_temporaries(const std::filesystem::path& target);

}  // namespace zerovo::shell
