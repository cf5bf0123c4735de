/*
 * Saves a file by writing the new bytes to a randomly named temporary file beside it, flushing it
 * and renaming it over the target, so readers see either the old or the new content whole. When
 * the caller keeps a link, final_link_target first walks the chain of links, and the temporary
 * file is placed beside the file at its end. remove_leftover_temporaries finds files that
 * interrupted saves left behind by the same prefix and six-character suffix that
 * replace_file_atomically gives its temporary files.
 */
#include "shell/store/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

namespace zerovo::shell {
namespace {

std::unexpected<platform::FsError> os_failure(int code) {
  return std::unexpected(platform::fs_error_from_errno(code));
}

// As many links in a row as the system itself follows before it gives up (MAXSYMLINKS).
constexpr int kMostLinksInARow = 40;

// mkostemp replaces these six letters with letters and digits.
constexpr std::string_view kRandomPlaceholder = "XXXXXX";

std::string temporary_prefix(const std::filesystem::path& target) {
  // For a target named settings.json the prefix is ".settings.json.tmp-", and mkostemp adds six
  // random letters and digits after it.
  return "." + target.filename().native() + ".tmp-";
}

bool is_leftover_temporary(std::string_view name, std::string_view prefix) {
  // A name matches only if it is exactly the prefix followed by six letters or digits, so a user's
  // file that merely starts with the prefix is kept.
  if (name.size() != prefix.size() + kRandomPlaceholder.size() || !name.starts_with(prefix))
    return false;
  const std::string_view random = name.substr(prefix.size());
  return std::all_of(random.begin(), random.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<std::filesystem::path, platform::FsError> final_link_target(
    const std::filesystem::path& path) {
  std::filesystem::path current = path;
  // Each pass follows at most one link. With 40 links in a row, the 41st lstat finds a plain file;
  // a 41st link ends the loop with ELOOP.
  for (int hops = 0; hops <= kMostLinksInARow; ++hops) {
    struct stat st {};
    // A failed lstat also returns the current path, so a link that leads nowhere gives the place
    // where its file would be.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return current;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error)
      return os_failure(error.value());
    // A relative link target is resolved against the folder that holds the link, not against the
    // working folder.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return os_failure(ELOOP);
}

std::expected<void, platform::FsError> replace_file_atomically(
    const std::filesystem::path& link_or_target, std::string_view content, LinkAtTarget link) {
  std::filesystem::path target = link_or_target;
  if (link == LinkAtTarget::follow) {
    auto followed = final_link_target(link_or_target);
    if (!followed)
      return std::unexpected(followed.error());
    target = std::move(*followed);
  }
  const std::filesystem::path folder = target.parent_path();
  std::string temp =
      (folder / (temporary_prefix(target) + std::string(kRandomPlaceholder))).native();
  // mkostemp writes the random letters into `temp` in place, so afterwards it names the file that
  // was created.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return os_failure(errno);
  const auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return os_failure(code);
  };
  struct stat existing {};
  // The new file takes the permission bits of the file it replaces. With no old file, it keeps the
  // mode mkostemp gave it.
  if (::stat(target.c_str(), &existing) == 0)
    ::fchmod(fd, existing.st_mode & 07777);
  size_t written = 0;
  // write may store fewer bytes than asked, so the loop goes on from where it stopped, and it
  // retries a call that a signal interrupted.
  while (written < content.size()) {
    const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return fail(errno);
    }
    written += static_cast<size_t>(count);
  }
  // The bytes reach the disk before the rename, so a crash after the rename cannot leave the
  // target short or empty.
  if (::fsync(fd) != 0)
    return fail(errno);
  // close can report a delayed write error. `fail` is not used here because the descriptor is
  // already closed.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return os_failure(code);
  }
  // The temporary file lies in the target's folder, so the rename stays on one file system and
  // replaces the target in one step.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return os_failure(code);
  }
  // Flushing the folder makes the rename itself last across a crash; a failure here is not
  // reported.
  sync_folder(folder);
  return {};
}

void remove_leftover_temporaries(const std::filesystem::path& target) {
  DIR* listing = ::opendir(target.parent_path().c_str());
  if (listing == nullptr)
    return;
  const std::string prefix = temporary_prefix(target);
  std::vector<std::string> leftovers;
  // All names are collected before any is removed, so the folder is not changed while it is being
  // listed.
  while (const dirent* entry = ::readdir(listing)) {
    if (is_leftover_temporary(entry->d_name, prefix))
      leftovers.emplace_back(entry->d_name);
  }
  for (const std::string& name : leftovers)
    ::unlinkat(::dirfd(listing), name.c_str(), 0);
  ::closedir(listing);
}

}  // namespace zerovo::shell
