#pragma once
// Replacing a file's content so that readers see either the old or the new content whole.

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/fs.hpp"

namespace zerovo::shell {

// What a save does with a symbolic link at the target's name.
enum class LinkAtTarget {
  replace,  // the new file takes the link's place
  follow,   // the link stays and the file it leads to is replaced
};

// Writes the content to a new file beside the target, flushes it to the disk and renames it
// over the target. A crash or a full disk at any point leaves the old file untouched. With
// LinkAtTarget::follow a target kept as a link (a dotfile manager's, a sync folder's) stays a
// link: the new file is written beside the file the link leads to and renamed over that one.
std::expected<void, platform::FsError> replace_file_atomically(
    const std::filesystem::path& target, std::string_view content,
    LinkAtTarget link = LinkAtTarget::replace);

// The file that the path leads to when its last component is a link, following links to links;
// the path itself when it is no link (or does not exist). A link that leads nowhere gives the
// place where its file would be. Too many links in a row fail with the system's ELOOP.
std::expected<std::filesystem::path, platform::FsError> final_link_target(
    const std::filesystem::path& path);

// Removes the temporary files that saves of the target left behind when they were cut short
// (".<name>.tmp-XXXXXX" beside it). Nothing is reported: a file that stays is only clutter.
void remove_leftover_temporaries(const std::filesystem::path& target);

}  // namespace zerovo::shell
