// What fresh memory costs on this machine: a buffer written whole for the first time, page by
// page as it is touched, against the same size mapped ahead in one step (prefault_for_writing)
// and against writing memory already mapped. Large file reads and call bytes are written into
// fresh buffers; a page's plain array of N byte values is 8 N bytes of fresh memory in the
// engine, which the web process cannot map ahead.
//   build-bench/bench/first_touch_bench [MiB ...]   (default: 100 800)

#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/prefault.hpp"

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void* fresh(size_t size) {
  void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) {
    std::perror("mmap");
    std::exit(1);
  }
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty())
    sizes = {100, 800};
  std::printf("%8s %22s %22s %22s\n", "MiB", "touched page by page", "mapped ahead + write",
              "written again");
  for (size_t mib : sizes) {
    const size_t size = mib << 20;
    void* touched = fresh(size);
    auto start = std::chrono::steady_clock::now();
    std::memset(touched, 1, size);
    const double by_page = milliseconds_since(start);

    void* ahead = fresh(size);
    start = std::chrono::steady_clock::now();
    zerovo::platform::prefault_for_writing(ahead, size);
    std::memset(ahead, 1, size);
    const double mapped_ahead = milliseconds_since(start);

    start = std::chrono::steady_clock::now();
    std::memset(touched, 2, size);
    const double again = milliseconds_since(start);
    std::printf("%8zu %19.0f ms %19.0f ms %19.0f ms\n", mib, by_page, mapped_ahead, again);
    ::munmap(touched, size);
    ::munmap(ahead, size);
  }
  return 0;
}
