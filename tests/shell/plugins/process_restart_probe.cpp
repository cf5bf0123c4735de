// A tiny program for the restart tests: on its first run it asks the process plugin to restart
// it; on the second run it exits with 42 plus its argument count (without the program name),
// with 20 when the application's before-restart step did not run before the exec, or with 21
// when the webview's session was not ended before that step.
//
// With ZEROVO_RESTART_PROBE_FDS set it opens a file without close-on-exec before it restarts,
// and its second run exits with 30 when any descriptor but 0, 1 and 2 came across the exec.
//
// With ZEROVO_RESTART_PROBE_UPDATE=NEXT:HELPER it first plays an update: it starts HELPER (a
// program whose name makes it one of the webview's helpers) and /bin/sleep as its children,
// passes their ids on as ZEROVO_RESTART_PROBE_HELPER_PID and ZEROVO_RESTART_PROBE_OTHER_PID, and
// renames NEXT over its own program file, as a package install does, before it restarts.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/plugins/plugins.hpp"
#include "support/test_shell.hpp"

namespace {

// Starts the program as a child and waits until the child runs it (until its exec, the child is
// a copy of this probe, which the restart would not take for a helper).
pid_t start_child(const char* program) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program, program, "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  for (int tries = 0; tries < 500; ++tries) {
    std::error_code error;
    if (std::filesystem::read_symlink(link, error) == std::filesystem::canonical(program, error))
      break;
    ::usleep(10000);
  }
  return pid;
}

// Whether any descriptor besides standard input, output and error is open.
bool has_other_descriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr)
    return true;
  bool other = false;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "0" && name != "1" && name != "2" &&
        name != std::to_string(::dirfd(folder))) {
      std::fprintf(stderr, "descriptor %s crossed the restart\n", name.c_str());
      other = true;
    }
  }
  ::closedir(folder);
  return other;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("ZEROVO_RESTART_PROBE_RUN") && std::getenv("ZEROVO_RESTART_PROBE_FDS") &&
      has_other_descriptors()) {
    return 30;
  }
  if (std::getenv("ZEROVO_RESTART_PROBE_RUN")) {
    if (!std::getenv("ZEROVO_RESTART_PROBE_RELEASED"))
      return 20;
    return std::getenv("ZEROVO_RESTART_PROBE_SESSION_ENDED") ? 42 + (argc - 1) : 21;
  }
  ::setenv("ZEROVO_RESTART_PROBE_RUN", "1", 1);
  zerovo::testing::TestShell shell;
  auto plugin = zerovo::shell::process_plugin_init();  // start-up: the program's path is taken
  shell.app()->before_restart = [] { ::setenv("ZEROVO_RESTART_PROBE_RELEASED", "1", 1); };
  shell.app()->end_webview_session = [] {
    if (!std::getenv("ZEROVO_RESTART_PROBE_RELEASED"))
      ::setenv("ZEROVO_RESTART_PROBE_SESSION_ENDED", "1", 1);
  };
  if (!plugin->initialize(zerovo::shell::Json(), shell.app()))
    return 3;

  if (std::getenv("ZEROVO_RESTART_PROBE_FDS")) {
    // Opened as a library might: without close-on-exec.
    if (::open("/dev/null", O_RDONLY) < 0 || ::open("/proc/self/stat", O_RDONLY) < 0)
      return 4;
  }
  if (const char* update = std::getenv("ZEROVO_RESTART_PROBE_UPDATE")) {
    const std::string text = update;
    const std::string next = text.substr(0, text.find(':'));
    const std::string helper = text.substr(text.find(':') + 1);
    ::setenv("ZEROVO_RESTART_PROBE_HELPER_PID", std::to_string(start_child(helper.c_str())).c_str(),
             1);
    ::setenv("ZEROVO_RESTART_PROBE_OTHER_PID", std::to_string(start_child("/bin/sleep")).c_str(),
             1);
    std::error_code error;
    std::filesystem::rename(next, std::filesystem::canonical(argv[0]), error);
    if (error)
      return 2;
  }

  auto slot = std::make_shared<zerovo::testing::ReplySlot>();
  auto request = shell.request("plugin:process|restart", "{}", slot);
  plugin->handle("restart", request);
  return 1;  // the restart failed
}
