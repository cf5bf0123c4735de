#include "shell/plugins/helper_processes.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace zerovo::shell {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kKillWait = std::chrono::seconds(2);

// The two fields of /proc/PID/stat that follow the parenthesised name (") S PPID ...").
struct ProcessStat {
  char state = 0;               // 'R', 'S', 'Z', ...; 0 when the line stops short of it
  std::optional<pid_t> parent;  // none when the line stops short of it
};

// A process's state and parent, or nothing when its stat file cannot be read (it is gone).
std::optional<ProcessStat> read_process_stat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(file, text))
    return std::nullopt;
  ProcessStat stat;
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos)
    return stat;
  if (name_end + 2 < text.size())
    stat.state = text[name_end + 2];
  long parent = 0;
  if (std::sscanf(text.c_str() + name_end + 1, " %*c %ld", &parent) == 1)
    stat.parent = static_cast<pid_t>(parent);
  return stat;
}

// The parent of a process, when its stat file can be read and names one.
std::optional<pid_t> parent_of(pid_t pid) {
  const std::optional<ProcessStat> stat = read_process_stat(pid);
  return stat ? stat->parent : std::nullopt;
}

// The file name of a process's executable ("WebKitWebProcess"), or empty when it cannot be read.
std::string executable_name(pid_t pid) {
  std::error_code error;
  const std::string path =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
  if (error || path.empty())
    return {};
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::map<pid_t, pid_t> parents_of_all_processes() {
  std::map<pid_t, pid_t> parents;
  DIR* folder = ::opendir("/proc");
  if (folder == nullptr)
    return parents;
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0')
      continue;
    if (auto parent = parent_of(static_cast<pid_t>(pid)))
      parents.emplace(static_cast<pid_t>(pid), *parent);
  }
  ::closedir(folder);
  return parents;
}

bool descends_from(pid_t pid, pid_t ancestor, const std::map<pid_t, pid_t>& parents) {
  for (int depth = 0; depth < 64; ++depth) {
    const auto found = parents.find(pid);
    if (found == parents.end() || found->second <= 1)
      return false;
    if (found->second == ancestor)
      return true;
    pid = found->second;
  }
  return false;
}

// Whether the process is gone; a child of ours that has ended is reaped here.
bool has_ended(pid_t pid) {
  int status = 0;
  const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
  if (reaped == pid)
    return true;
  if (reaped == 0)
    return false;  // our child, still running
  // Not our child (or already reaped by the event loop's child watch): gone once no signal can
  // reach it, or when it is a zombie that its own parent has still to reap.
  if (::kill(pid, 0) != 0 && errno == ESRCH)
    return true;
  const std::optional<ProcessStat> stat = read_process_stat(pid);
  return !stat || stat->state == 'Z';
}

std::vector<pid_t> wait_until_ended(std::vector<pid_t> pids, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    std::erase_if(pids, has_ended);
    if (pids.empty() || std::chrono::steady_clock::now() >= deadline)
      return pids;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The helper processes among the descendants of `ancestor`.
std::vector<pid_t> webview_helper_processes(pid_t ancestor) {
  const std::map<pid_t, pid_t> parents = parents_of_all_processes();
  std::vector<pid_t> helpers;
  for (const auto& [pid, parent] : parents) {
    if (pid != ancestor && descends_from(pid, ancestor, parents) &&
        is_webview_helper_name(executable_name(pid))) {
      helpers.push_back(pid);
    }
  }
  return helpers;
}

}  // namespace

bool is_webview_helper_name(std::string_view executable_name) {
  return executable_name.starts_with("WebKit") || executable_name == "bwrap" ||
         executable_name == "xdg-dbus-proxy";
}

bool webview_helpers_running() {
  for (pid_t pid : webview_helper_processes(::getpid())) {
    const std::optional<ProcessStat> stat = read_process_stat(pid);
    if (stat && stat->state != 'Z')
      return true;
  }
  return false;
}

void end_webview_helper_processes(std::chrono::milliseconds grace) {
  std::vector<pid_t> helpers = webview_helper_processes(::getpid());
  for (pid_t pid : helpers)
    ::kill(pid, SIGTERM);
  helpers = wait_until_ended(std::move(helpers), grace);
  for (pid_t pid : helpers)
    ::kill(pid, SIGKILL);
  wait_until_ended(std::move(helpers), kKillWait);
}

}  // namespace zerovo::shell
