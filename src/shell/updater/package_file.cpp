/*
 * Streams a downloaded update into a private temporary folder and maps finished files read-only.
 * PackageFile::create validates the file name, ensures the download root exists, makes a fresh
 * mkdtemp folder inside it and opens the file exclusively. append writes chunks and counts them,
 * finish syncs and closes the file, and destruction or move assignment removes the whole folder.
 * MappedFile maps a file once for reading and unmaps it when destroyed. default_download_root
 * derives a root folder from the environment.
 */
#include "shell/updater/package_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fs.hpp"

namespace zerovo::shell::updater {
namespace {

namespace fs = std::filesystem;

std::string write_error(const fs::path& file, int error) {
  return "cannot write the update to " + file.string() + ": " + platform::os_error_text(error);
}

// The download folder itself: made when missing, private to the user.
std::expected<void, std::string> make_root(const fs::path& root) {
  // Only a missing root is created and then set to 0700; an existing root keeps its mode.
  std::error_code error;
  if (!fs::exists(root, error)) {
    fs::create_directories(root, error);
    if (error)
      return std::unexpected("cannot create the folder for updates " + root.string() + ": " +
                             error.message());
    ::chmod(root.c_str(), 0700);
  }
  return {};
}

}  // namespace

std::expected<MappedFile, std::string> MappedFile::open(const fs::path& file) {
  // O_NOFOLLOW makes the open fail when the final path component is a symbolic link. O_CLOEXEC
  // keeps the descriptor out of child processes.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return std::unexpected("cannot read the update at " + file.string() + ": " +
                           platform::os_error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected("cannot read the update at " + file.string() + ": " +
                           platform::os_error_text(error));
  }
  const auto size = static_cast<size_t>(info.st_size);
  // mmap refuses a zero length, so an empty file becomes an object with no data, whose bytes() is
  // an empty span.
  if (size == 0) {
    ::close(fd);
    return MappedFile(nullptr, 0);
  }
  // errno is saved before close so that the mmap failure reason survives. The private mapping
  // stays valid after the descriptor is closed.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int error = errno;
  ::close(fd);
  if (data == MAP_FAILED)
    return std::unexpected("cannot read the update at " + file.string() + ": " +
                           platform::os_error_text(error));
  return MappedFile(static_cast<const uint8_t*>(data), size);
}

// The moved-from object gets a null pointer, so only one destructor unmaps.
MappedFile::MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr)
    ::munmap(const_cast<uint8_t*>(data_), size_);
}

std::expected<PackageFile, std::string> PackageFile::create(const fs::path& root,
                                                            std::string_view file_name) {
  // Refusing '/', '.' and '..' keeps the file directly inside the new folder.
  if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." ||
      file_name == "..") {
    return std::unexpected("invalid package file name: " + std::string(file_name));
  }
  if (auto made = make_root(root); !made)
    return std::unexpected(made.error());
  // mkdtemp replaces the six X's in `pattern` in place with a unique name and creates that folder
  // with mode 0700. After the call, the string is the folder's path.
  std::string pattern = (root / "mirelo-zerovo-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected("cannot create a folder for the update: " +
                           platform::os_error_text(errno));
  const fs::path folder = pattern;
  const fs::path file = folder / std::string(file_name);
  // O_EXCL with O_CREAT fails if the name already exists, so the file is always newly created,
  // with mode 0600.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    std::error_code ignored;
    // On failure the new folder is removed, so no empty temporary folder is left.
    fs::remove_all(folder, ignored);
    return std::unexpected(write_error(file, error));
  }
  return PackageFile(folder, file, fd);
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      fd_(other.fd_),
      size_(other.size_) {
  // With the folder cleared and the descriptor set to -1, release() in the moved-from object has
  // nothing to close or delete.
  other.folder_.clear();
  other.fd_ = -1;
}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  if (this != &other) {
    // The current folder is removed before the other's is taken, so assigning over a package
    // deletes its download.
    release();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.folder_.clear();
    other.fd_ = -1;
  }
  return *this;
}

PackageFile::~PackageFile() {
  release();
}

// Closes the file if finish was not called and deletes the folder together with the file. Errors
// are ignored because this runs from the destructor.
void PackageFile::release() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  folder_.clear();
}

std::expected<void, std::string> PackageFile::append(std::span<const uint8_t> bytes) {
  if (fd_ < 0)
    return std::unexpected(write_error(file_, EBADF));
  size_t done = 0;
  while (done < bytes.size()) {
    // write may store fewer bytes than asked. The loop resumes after what was written, retries on
    // EINTR, and turns a zero return into EIO so it cannot spin.
    const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return std::unexpected(write_error(file_, wrote < 0 ? errno : EIO));
    done += static_cast<size_t>(wrote);
  }
  // size_ grows only once a whole chunk is written. A chunk that fails partway may be partly on
  // disk but is not counted.
  size_ += bytes.size();
  return {};
}

std::expected<void, std::string> PackageFile::finish() {
  if (fd_ < 0)
    return std::unexpected(write_error(file_, EBADF));
  const int fd = fd_;
  // The descriptor is cleared before fsync, so the file counts as finished even if syncing or
  // closing fails, and a later append is refused with EBADF.
  fd_ = -1;
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(write_error(file_, error));
  }
  if (::close(fd) != 0)
    return std::unexpected(write_error(file_, errno));
  return {};
}

fs::path default_download_root(std::string_view app_id) {
  fs::path cache;
  // $XDG_CACHE_HOME is used only when it is absolute; otherwise $HOME/.cache when HOME is
  // non-empty; otherwise the system temp folder. E.g. HOME=/home/u and app id "x" give
  // /home/u/.cache/x/updates.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
    cache = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    cache = fs::path(home) / ".cache";
  else
    cache = fs::temp_directory_path();
  return cache / std::string(app_id) / "updates";
}

}  // namespace zerovo::shell::updater
