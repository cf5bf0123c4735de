#pragma once
// For the benchmarks: runs a piece of work in a child process of its own and gives its time and
// how far its resident size rose above its size at the start.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace zerovo::bench {

inline size_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0)
      return std::strtoull(line.c_str() + length + 1, nullptr, 10);
  }
  return 0;
}

// Runs `run` in a child process and gives how far its resident size rose above its size at
// the start (bytes), and the child's time for it.
struct ChildFigures {
  double seconds = 0;
  size_t peak_growth = 0;
  bool ok = false;
};

inline ChildFigures in_child(const std::function<bool()>& run) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    // Start the peak count afresh from the inherited size.
    if (const int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
      (void)!write(fd, "5", 1);
      close(fd);
    }
    ChildFigures figures;
    const size_t start_kib = status_kib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    figures.ok = run();
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t peak_kib = std::max(status_kib("VmHWM:"), start_kib);
    figures.peak_growth = (peak_kib - start_kib) * 1024;
    (void)!write(pipe_fds[1], &figures, sizeof figures);
    _exit(0);
  }
  close(pipe_fds[1]);
  ChildFigures figures;
  if (read(pipe_fds[0], &figures, sizeof figures) != sizeof figures)
    figures = {};
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return figures;
}

}  // namespace zerovo::bench
