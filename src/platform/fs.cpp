#include "platform/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/prefault.hpp"

namespace zerovo::platform {
namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0)
      ::close(fd);
  }
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

int64_t modified_seconds(const struct stat& st) {
  return whole_seconds_since_epoch(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

FileInfo info_of(const struct stat& st) {
  return FileInfo{static_cast<uint64_t>(st.st_size),
                  S_ISDIR(st.st_mode),
                  S_ISREG(st.st_mode),
                  modified_seconds(st),
                  static_cast<uint64_t>(st.st_dev),
                  static_cast<uint64_t>(st.st_ino)};
}

// Reading never waits for a writer (FIFO) or a device, and never takes a terminal.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::expected<ReadableFile, FsError> opened_or_error(int fd) {
  if (fd < 0)
    return std::unexpected(fs_error_from_errno(errno));
  return ReadableFile(fd);
}

// The system's calls end a path at its first NUL byte, so such a path would name another file.
bool holds_nul(const Path& path) {
  return path.native().find('\0') != std::string::npos;
}

std::unexpected<FsError> nul_in_path() {
  return std::unexpected(FsError{0, std::string(kNulInPathText)});
}

}  // namespace

FsError fs_error_from_errno(int code) {
  return FsError{code, std::strerror(code)};
}

std::string io_error_text(const FsError& error) {
  if (error.code == 0)
    return error.message;
  return error.message + " (os error " + std::to_string(error.code) + ")";
}

int64_t whole_seconds_since_epoch(int64_t seconds, int64_t /*nanoseconds*/) {
  // A negative second count is a time before 1970, whatever the fraction adds to it.
  return seconds < 0 ? 0 : seconds;
}

std::expected<Path, FsError> fs_canonical_path(const Path& path) {
  if (holds_nul(path))
    return nul_in_path();
  if (path.empty())
    return std::unexpected(fs_error_from_errno(ENOENT));
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  if (!resolved)
    return std::unexpected(fs_error_from_errno(errno));
  return Path(resolved.get());
}

std::expected<FileInfo, FsError> fs_file_info(const Path& path) {
  if (holds_nul(path))
    return nul_in_path();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::unexpected(fs_error_from_errno(errno));
  return info_of(st);
}

std::expected<FileInfo, FsError> fs_link_info(const Path& path) {
  if (holds_nul(path))
    return nul_in_path();
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return std::unexpected(fs_error_from_errno(errno));
  return info_of(st);
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0)
    ::close(fd_);
}

std::expected<FileInfo, FsError> ReadableFile::info() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return std::unexpected(fs_error_from_errno(errno));
  return info_of(st);
}

std::expected<std::vector<uint8_t>, FsError> ReadableFile::read_at_most(uint64_t limit) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return std::unexpected(fs_error_from_errno(errno));
  // Room is kept for the size the file has, and filled straight from the file a step at a
  // time. Past that size (a file that grew since, or one without a size, like a pipe) the
  // reading goes on in small steps, so that the end of a file never makes the buffer grow.
  constexpr size_t kStep = size_t{4} << 20;
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit)));
  uint8_t spare[1 << 16];
  while (bytes.size() < limit) {
    const size_t filled = bytes.size();
    const size_t room = bytes.capacity() - filled;
    const size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(room > 0 ? std::min(kStep, room) : sizeof spare, limit - filled));
    uint8_t* target = spare;
    if (room > 0) {
      grow_for_writing(bytes, filled + wanted);
      target = bytes.data() + filled;
    }
    const ssize_t count = ::read(fd_, target, wanted);
    const size_t got = static_cast<size_t>(std::max<ssize_t>(count, 0));
    if (room > 0)
      bytes.resize(filled + got);
    else
      bytes.insert(bytes.end(), spare, spare + got);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(fs_error_from_errno(errno));
    }
    if (count == 0)
      break;
  }
  return bytes;
}

std::expected<ReadableFile, FsError> fs_open_without_links(const Path& absolute) {
  if (holds_nul(absolute))
    return nul_in_path();
  open_how how{};
  how.flags = kReadFlags | O_NOFOLLOW;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, absolute.c_str(), &how, sizeof how);
  // A kernel without openat2, or a sandbox that forbids the call.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM))
    return fs_open_without_links_stepwise(absolute);
  return opened_or_error(static_cast<int>(fd));
}

std::expected<ReadableFile, FsError> fs_open_without_links_stepwise(const Path& absolute) {
  if (holds_nul(absolute))
    return nul_in_path();
  if (!absolute.is_absolute())
    return std::unexpected(fs_error_from_errno(EINVAL));
  FdCloser folder{::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0)
    return std::unexpected(fs_error_from_errno(errno));
  const Path relative = absolute.relative_path();
  std::vector<Path> parts(relative.begin(), relative.end());
  while (!parts.empty() && parts.back().empty())
    parts.pop_back();
  if (parts.empty())
    return std::unexpected(fs_error_from_errno(EISDIR));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next =
        ::openat(folder.fd, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0)
      return std::unexpected(fs_error_from_errno(errno));
    ::close(folder.fd);
    folder.fd = next;
  }
  return opened_or_error(::openat(folder.fd, parts.back().c_str(), kReadFlags | O_NOFOLLOW));
}

bool fs_is_regular_file(const Path& path) {
  if (holds_nul(path))
    return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::expected<std::vector<FolderEntry>, FsError> fs_list_folder(const Path& folder) {
  if (holds_nul(folder))
    return nul_in_path();
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0)
    return std::unexpected(fs_error_from_errno(errno));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dir_fd));
  if (!dir) {
    const int code = errno;
    ::close(dir_fd);
    return std::unexpected(fs_error_from_errno(code));
  }
  std::vector<FolderEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0)
        return std::unexpected(fs_error_from_errno(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry removed since the folder was read is simply no longer there.
      if (errno == ENOENT)
        continue;
      return std::unexpected(fs_error_from_errno(errno));
    }
    const bool is_link = S_ISLNK(st.st_mode);
    const EntryKind kind = S_ISREG(st.st_mode)   ? EntryKind::regular
                           : S_ISDIR(st.st_mode) ? EntryKind::folder
                                                 : EntryKind::other;
    entries.push_back(FolderEntry{Path(std::string(name)), kind, is_link,
                                  static_cast<uint64_t>(st.st_size), modified_seconds(st)});
  }
  return entries;
}

std::expected<std::vector<uint8_t>, FsError> fs_read_file(const Path& path) {
  if (holds_nul(path))
    return nul_in_path();
  auto file = opened_or_error(::open(path.c_str(), kReadFlags));
  if (!file)
    return std::unexpected(file.error());
  auto info = file->info();
  if (!info)
    return std::unexpected(info.error());
  if (info->is_folder)
    return std::unexpected(fs_error_from_errno(EISDIR));
  if (!info->is_regular)
    return std::unexpected(FsError{0, std::string(kNotRegularFileText)});
  return file->read_at_most(UINT64_MAX);
}

std::expected<void, FsError> fs_write_file(const Path& path, std::span<const uint8_t> bytes) {
  if (holds_nul(path))
    return nul_in_path();
  // O_TRUNC changes nothing but a regular file, which is the only kind written to.
  FdCloser file{
      ::open(path.c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)};
  if (file.fd < 0)
    return std::unexpected(fs_error_from_errno(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0)
    return std::unexpected(fs_error_from_errno(errno));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(fs_error_from_errno(ENXIO));
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(file.fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(fs_error_from_errno(errno));
    }
    written += static_cast<size_t>(count);
  }
  if (::close(file.fd) != 0) {
    file.fd = -1;
    return std::unexpected(fs_error_from_errno(errno));
  }
  file.fd = -1;
  return {};
}

std::expected<void, FsError> fs_make_folders(const Path& path) {
  if (holds_nul(path))
    return nul_in_path();
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error)
    return std::unexpected(fs_error_from_errno(error.value()));
  return {};
}

}  // namespace zerovo::platform
