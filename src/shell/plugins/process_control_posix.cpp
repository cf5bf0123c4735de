#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

  std::expected<void, std::string> restart(const std::function<void()>& before_exec) override {
    // Checked first: a restart that cannot happen leaves the running program as it is.
    if (::access(plan_.program.c_str(), X_OK) != 0)
      return failure(errno);
    std::vector<char*> argv;
    for (std::string& argument : plan_.arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    end_webview_helper_processes(kHelperGrace);
    if (before_exec)
      before_exec();
    std::fflush(nullptr);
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
