#include "shell/updater/installer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zerovo::shell::updater {
namespace {

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Removes the private folder and everything in it when the install step ends.
class PrivateFolder {
 public:
  static std::expected<PrivateFolder, std::string> create(const std::filesystem::path& root) {
    std::string pattern = (root / "mirelo-zerovo-update-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      return std::unexpected("cannot create a folder for the update: " + os_error_text(errno));
    return PrivateFolder(pattern);
  }
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  ~PrivateFolder() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

std::expected<void, std::string> write_private_file(const std::filesystem::path& file,
                                                    std::span<const uint8_t> bytes) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return std::unexpected("cannot write the update to " + file.string() + ": " +
                           os_error_text(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EIO;
      close(fd);
      return std::unexpected("cannot write the update to " + file.string() + ": " +
                             os_error_text(error));
    }
    done += static_cast<size_t>(wrote);
  }
  if (fsync(fd) != 0 || close(fd) != 0)
    return std::unexpected("cannot write the update to " + file.string() + ": " +
                           os_error_text(errno));
  return {};
}

std::expected<void, std::string> run_and_wait(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    return std::unexpected("cannot start the system installer " + arguments[0] + ": " +
                           os_error_text(spawned));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return std::unexpected("lost the system installer: " + os_error_text(errno));
  }
  if (WIFSIGNALED(status)) {
    return std::unexpected("the system installer ended by signal " +
                           std::to_string(WTERMSIG(status)));
  }
  const int code = WEXITSTATUS(status);
  if (code == 0)
    return {};
  if (code == 126)
    return std::unexpected(
        std::string("the installation was cancelled at the system's "
                    "authentication prompt"));
  if (code == 127)
    return std::unexpected(std::string("the system did not authorise the installation"));
  return std::unexpected("the system installer failed with exit status " + std::to_string(code));
}

}  // namespace

std::vector<std::string> system_installer_command() {
  return {"/usr/bin/pkexec",  "/usr/bin/env", "DEBIAN_FRONTEND=noninteractive",
          "/usr/bin/apt-get", "install",      "--yes",
          "--reinstall"};
}

std::expected<void, std::string> check_installer_available(
    const std::vector<std::string>& command) {
  if (command.empty())
    return std::unexpected(std::string("no system installer is configured"));
  if (access(command.front().c_str(), X_OK) != 0) {
    return std::unexpected("cannot install updates: the system installer " + command.front() +
                           " is not available: " + os_error_text(errno));
  }
  return {};
}

std::expected<InstallResult, std::string> install_package(const std::vector<std::string>& command,
                                                          std::span<const uint8_t> package,
                                                          std::string_view file_name,
                                                          const std::filesystem::path& temp_root) {
  if (command.empty())
    return std::unexpected(std::string("no system installer is configured"));
  if (file_name.empty() || file_name.find('/') != std::string_view::npos || file_name == "." ||
      file_name == "..") {
    return std::unexpected("invalid package file name: " + std::string(file_name));
  }
  auto folder = PrivateFolder::create(temp_root);
  if (!folder)
    return std::unexpected(folder.error());
  const std::filesystem::path file = folder->path() / std::string(file_name);
  if (auto written = write_private_file(file, package); !written)
    return std::unexpected(written.error());
  std::vector<std::string> arguments = command;
  arguments.push_back(file.string());
  if (auto ran = run_and_wait(arguments); !ran)
    return std::unexpected(ran.error());
  return InstallResult{file};
}

}  // namespace zerovo::shell::updater
