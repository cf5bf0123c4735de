#include "platform/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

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
  return FileInfo{static_cast<uint64_t>(st.st_size), S_ISDIR(st.st_mode), S_ISREG(st.st_mode),
                  modified_seconds(st)};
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
  FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0)
    return std::unexpected(fs_error_from_errno(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0)
    return std::unexpected(fs_error_from_errno(errno));
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(fs_error_from_errno(errno));
    }
    if (count == 0)
      break;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  return bytes;
}

std::expected<void, FsError> fs_write_file(const Path& path, std::span<const uint8_t> bytes) {
  if (holds_nul(path))
    return nul_in_path();
  FdCloser file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (file.fd < 0)
    return std::unexpected(fs_error_from_errno(errno));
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
