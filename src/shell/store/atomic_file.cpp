#include "shell/store/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zerovo::shell {
namespace {

std::unexpected<platform::FsError> os_failure(int code) {
  return std::unexpected(platform::fs_error_from_errno(code));
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<void, platform::FsError> replace_file_atomically(const std::filesystem::path& target,
                                                               std::string_view content) {
  const std::filesystem::path folder = target.parent_path();
  std::string temp = (folder / ("." + target.filename().native() + ".tmp-XXXXXX")).native();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return os_failure(errno);
  const auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return os_failure(code);
  };
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0)
    ::fchmod(fd, existing.st_mode & 07777);
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return fail(errno);
    }
    written += static_cast<size_t>(count);
  }
  if (::fsync(fd) != 0)
    return fail(errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return os_failure(code);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return os_failure(code);
  }
  sync_folder(folder);
  return {};
}

}  // namespace zerovo::shell
