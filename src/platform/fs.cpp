#include "platform/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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
// How much of a file is written before its write-back is started.
constexpr size_t kWriteBackStep = size_t{8} << 20;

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

std::string os_error_text(int code) {
  return io_error_text(fs_error_from_errno(code));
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

std::expected<Bytes, FsError> ReadableFile::read_at_most(uint64_t limit) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    return std::unexpected(fs_error_from_errno(errno));
  // Room is kept for the size the file has, and filled straight from the file a step at a
  // time. Past that size (a file that grew since, or one without a size, like a pipe) the
  // reading goes on in small steps, so that the end of a file never makes the buffer grow.
  constexpr size_t kStep = size_t{4} << 20;
  Bytes bytes;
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

std::expected<void, FsError> fs_visit_folder(
    const Path& folder, const std::function<void(const FolderEntryView&)>& visit) {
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
    // Relative to the open folder: the kernel looks up one name, not the whole path.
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
    visit(FolderEntryView{name, kind, is_link, static_cast<uint64_t>(st.st_size),
                          modified_seconds(st)});
  }
  return {};
}

std::expected<std::vector<FolderEntry>, FsError> fs_list_folder(const Path& folder) {
  std::vector<FolderEntry> entries;
  auto visited = fs_visit_folder(folder, [&](const FolderEntryView& entry) {
    entries.push_back(FolderEntry{Path(std::string(entry.name)), entry.kind, entry.is_link,
                                  entry.size, entry.modified_at});
  });
  if (!visited)
    return std::unexpected(std::move(visited.error()));
  return entries;
}

std::expected<Bytes, FsError> fs_read_file(const Path& path) {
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

namespace {

// A temporary is ".<name>.tmp-" and six letters or digits: it is hidden, and its name ends in
// none of the sample suffixes, so no listing takes it for a sample.
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr size_t kTemporaryRandomLength = 6;
constexpr std::string_view kTemporaryAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kTemporaryAttempts = 100;

std::string temporary_prefix(const Path& target) {
  return "." + target.filename().native() + std::string(kTemporaryInfix);
}

bool is_temporary_of(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTemporaryRandomLength || !name.starts_with(prefix))
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return kTemporaryAlphabet.find(c) != std::string_view::npos; });
}

std::string random_letters() {
  std::array<uint8_t, kTemporaryRandomLength> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    // Without the kernel's randomness the clock still makes a clash unlikely; a clash only
    // costs another attempt.
    uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (uint8_t& b : random) {
      b = static_cast<uint8_t>(seed);
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    }
  }
  std::string out;
  for (const uint8_t b : random)
    out.push_back(kTemporaryAlphabet[b % kTemporaryAlphabet.size()]);
  return out;
}

// Removes the temporaries of the target that a write cut short left behind. A writer holds a
// lock on its temporary until it has renamed it, so one still being filled is never taken.
void remove_leftover_temporaries(const Path& folder, const std::string& prefix) {
  std::unique_ptr<DIR, DirCloser> listing(::opendir(folder.c_str()));
  if (!listing)
    return;
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (is_temporary_of(entry->d_name, prefix))
      leftovers.emplace_back(entry->d_name);
  }
  const int folder_fd = ::dirfd(listing.get());
  for (const std::string& name : leftovers) {
    FdCloser file{::openat(folder_fd, name.c_str(), kReadFlags | O_NOFOLLOW)};
    if (file.fd < 0)
      continue;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
      continue;  // a write in progress
    ::unlinkat(folder_fd, name.c_str(), 0);
  }
}

// The same answers as opening the target for writing without following a link would give.
std::expected<std::optional<struct stat>, FsError> check_replaceable(const Path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return std::nullopt;
    return std::unexpected(fs_error_from_errno(errno));
  }
  if (S_ISLNK(st.st_mode))
    return std::unexpected(fs_error_from_errno(ELOOP));
  if (S_ISDIR(st.st_mode))
    return std::unexpected(fs_error_from_errno(EISDIR));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(fs_error_from_errno(ENXIO));
  // A file the user made read-only stays as it is.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return std::unexpected(fs_error_from_errno(errno));
  return st;
}

struct Temporary {
  int fd = -1;
  Path path;
};

// A new file of a free temporary name, created as any new file is (the umask and the folder's
// default ACL decide its mode) and locked by this writer.
std::expected<Temporary, FsError> create_temporary(const Path& folder, const std::string& prefix) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    Path path = folder / (prefix + random_letters());
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      return std::unexpected(fs_error_from_errno(errno));
    }
    // A cleaner holds the file and is about to remove it, or took it before this lock and has
    // removed it (no link left): try another name. A file system without locks has no
    // cleaner either (it cannot lock a leftover), so the file is this writer's.
    const bool cleaner_holds_it = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat st {};
    if (!cleaner_holds_it && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
      return Temporary{fd, std::move(path)};
    ::close(fd);
  }
  return std::unexpected(fs_error_from_errno(EEXIST));
}

void sync_folder(const Path& folder) {
  FdCloser fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (fd.fd >= 0)
    ::fsync(fd.fd);
}

}  // namespace

std::expected<ReplacedFile, FsError> fs_replace_file(const Path& path,
                                                     std::span<const uint8_t> bytes) {
  if (holds_nul(path))
    return nul_in_path();
  auto existing = check_replaceable(path);
  if (!existing)
    return std::unexpected(existing.error());
  const Path folder = path.has_parent_path() ? path.parent_path() : Path(".");
  const std::string prefix = temporary_prefix(path);
  remove_leftover_temporaries(folder, prefix);
  auto temporary = create_temporary(folder, prefix);
  if (!temporary)
    return std::unexpected(temporary.error());
  FdCloser file{temporary->fd};
  const auto fail = [&](int code) -> std::unexpected<FsError> {
    ::unlink(temporary->path.c_str());
    return std::unexpected(fs_error_from_errno(code));
  };
  if (*existing && ::fchmod(file.fd, (*existing)->st_mode & 0777) != 0)
    return fail(errno);
  // Written a step at a time, each step sent on its way to the disk as soon as it is written
  // (sync_file_range starts the write-back and does not wait), so that the disk works while
  // the next step is copied and the fsync below waits for less. The fsync still decides.
  size_t written = 0;
  size_t sent = 0;
  while (written < bytes.size()) {
    const ssize_t count =
        ::write(file.fd, bytes.data() + written, std::min(kWriteBackStep, bytes.size() - written));
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return fail(errno);
    }
    written += static_cast<size_t>(count);
    if (written - sent >= kWriteBackStep || written == bytes.size()) {
      (void)::sync_file_range(file.fd, static_cast<off_t>(sent), static_cast<off_t>(written - sent),
                              SYNC_FILE_RANGE_WRITE);
      sent = written;
    }
  }
  // A full disk can also show only here, when the data reaches the disk.
  if (::fsync(file.fd) != 0)
    return fail(errno);
  const int closed = ::close(file.fd);
  file.fd = -1;
  if (closed != 0)
    return fail(errno);
  // The file about to be replaced is held (a path descriptor: nothing is opened for reading),
  // so that freeing it waits for the caller; without it the rename would free it first.
  ReplacedFile replaced(*existing ? ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1);
  if (::rename(temporary->path.c_str(), path.c_str()) != 0)
    return fail(errno);
  sync_folder(folder);
  return replaced;
}

ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0)
    ::close(fd_);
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
