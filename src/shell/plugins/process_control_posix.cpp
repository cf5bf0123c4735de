#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "shell/plugins/helper_processes.hpp"
#include "shell/plugins/process_control.hpp"

namespace zerovo::shell {
namespace {

// How long the webview's helpers get to end on their own before they are ended at once.
constexpr auto kHelperGrace = std::chrono::seconds(3);
constexpr std::string_view kDeletedMark = " (deleted)";

// The arguments this process was started with, as the kernel keeps them.
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::string current;
  for (char c : text) {
    if (c == '\0') {
      arguments.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty())
    arguments.push_back(std::move(current));
  return arguments;
}

// The path of this process's executable file; /proc/self/exe when the link cannot be read.
std::filesystem::path own_program() {
  std::error_code error;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error || path.empty())
    return "/proc/self/exe";
  // Already replaced: the path now names the file that replaced it.
  if (path.ends_with(kDeletedMark))
    path.resize(path.size() - kDeletedMark.size());
  return path;
}

// Marks every descriptor above standard error close-on-exec, so that only standard input,
// output and error cross the exec: what libraries opened without the flag (random-number
// devices, /proc and cgroup files, sockets) would otherwise pile up with each restart. Marked
// rather than closed, so that a failed exec leaves this process working.
void keep_only_standard_streams_across_exec() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
    return;
  // A kernel without close_range's flag (before 5.11): one descriptor at a time.
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr)
    return;
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || end == entry->d_name || fd < 3 || fd == own)
      continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0)
      ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(folder);
}

class OsProcessControl : public ProcessControl {
 public:
  explicit OsProcessControl(RestartPlan plan) : plan_(std::move(plan)) {
    if (plan_.arguments.empty())
      plan_.arguments.push_back(plan_.program.string());
  }

  void exit(int status) override {
    std::fflush(nullptr);
    ::_exit(status);
  }

  std::expected<void, std::string> restart(const std::function<void()>& end_webview_session,
                                           const std::function<void()>& before_exec) override {
    // Checked first: a restart that cannot happen leaves the running program as it is.
    if (::access(plan_.program.c_str(), X_OK) != 0)
      return failure(errno);
    std::vector<char*> argv;
    for (std::string& argument : plan_.arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Ended by a signal, the network process would lose the site data it has not yet written:
    // the webview ends its session first, and the helpers end by themselves.
    if (end_webview_session)
      end_webview_session();
    end_webview_helper_processes(kHelperGrace);
    if (before_exec)
      before_exec();
    std::fflush(nullptr);
    keep_only_standard_streams_across_exec();
    ::execv(plan_.program.c_str(), argv.data());
    return failure(errno);
  }

 private:
  static std::unexpected<std::string> failure(int error) {
    return std::unexpected("the program could not be restarted: " +
                           std::string(std::strerror(error)));
  }
  RestartPlan plan_;
};

}  // namespace

RestartPlan current_restart_plan() {
  return RestartPlan{.program = own_program(), .arguments = own_arguments()};
}

std::shared_ptr<ProcessControl> make_os_process_control(RestartPlan plan) {
  return std::make_shared<OsProcessControl>(std::move(plan));
}

}  // namespace zerovo::shell
