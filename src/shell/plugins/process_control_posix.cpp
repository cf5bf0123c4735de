#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/plugins/process_control.hpp"

namespace zerovo::shell {
namespace {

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

class OsProcessControl : public ProcessControl {
 public:
  void exit(int status) override {
    std::fflush(nullptr);
    ::_exit(status);
  }

  std::expected<void, std::string> restart() override {
    std::vector<std::string> arguments = own_arguments();
    if (arguments.empty())
      arguments.push_back("/proc/self/exe");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    ::execv("/proc/self/exe", argv.data());
    return std::unexpected("the program could not be restarted: " +
                           std::string(std::strerror(errno)));
  }
};

}  // namespace

std::shared_ptr<ProcessControl> make_os_process_control() {
  return std::make_shared<OsProcessControl>();
}

}  // namespace zerovo::shell
