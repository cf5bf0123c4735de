// What fresh memory costs on this machine: a buffer written whole for the first time, page by
// page as it is touched, against the same size mapped ahead in one step (prefault_for_writing)
// and against writing memory already mapped. Large file reads and call bytes are written into
// fresh buffers; a page's plain array of N byte values is 8 N bytes of fresh memory in the
// engine, which the web process cannot map ahead.
// Then the read of a file of each size into its buffer (ReadableFile::read_at_most, as
// read_local_file_for_upload reads), against the same steps into a std::vector<uint8_t> whose
// resize zero-fills each step before read() overwrites it (the read before platform::Bytes):
// CPU time of the reading thread and wall time, medians of rounds taken by turns.
//   build-bench/bench/first_touch_bench [--rounds K] [MiB ...]   (default: 7 rounds, 100 800)

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/prefault.hpp"
#include "random_content.hpp"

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

double thread_cpu_milliseconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Timing {
  double cpu_ms = 0;
  double wall_ms = 0;
};

// Times `read`, which gives the buffer it read; the buffer is freed after the clock stops.
template <typename Read>
Timing timed_read(Read read, size_t size) {
  const double cpu_start = thread_cpu_milliseconds();
  const auto start = std::chrono::steady_clock::now();
  auto bytes = read();
  const Timing timing{thread_cpu_milliseconds() - cpu_start, milliseconds_since(start)};
  if (bytes.size() != size) {
    std::fprintf(stderr, "read %zu bytes of %zu\n", bytes.size(), size);
    std::exit(1);
  }
  return timing;
}

// The read before platform::Bytes, step for step: the buffer reserved for the file's size,
// each 4 MiB step mapped ahead, then zero-filled by the resize, then overwritten by read().
// `zero_fill_ms` gathers the wall time of the zero-filling resizes alone.
std::vector<uint8_t> read_zero_filled(const std::string& path, double& zero_fill_ms) {
  constexpr size_t kStep = size_t{4} << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const auto size = static_cast<size_t>(::lseek(fd, 0, SEEK_END));
  ::lseek(fd, 0, SEEK_SET);
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const size_t filled = bytes.size();
    const size_t wanted = std::min(kStep, size - filled);
    zerovo::platform::prefault_for_writing(bytes.data() + filled, wanted);
    const auto start = std::chrono::steady_clock::now();
    bytes.resize(filled + wanted);
    zero_fill_ms += milliseconds_since(start);
    const ssize_t count = ::read(fd, bytes.data() + filled, wanted);
    bytes.resize(filled + static_cast<size_t>(std::max<ssize_t>(count, 0)));
    if (count <= 0)
      break;
  }
  ::close(fd);
  return bytes;
}

zerovo::platform::Bytes read_as_the_program_does(const std::string& path) {
  auto file = zerovo::platform::fs_open_without_links(path);
  if (!file) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(),
                 zerovo::platform::io_error_text(file.error()).c_str());
    std::exit(1);
  }
  auto bytes = file->read_at_most(500'000'001);
  return bytes ? std::move(*bytes) : zerovo::platform::Bytes();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_timings(const char* name, const std::vector<Timing>& timings) {
  std::vector<double> cpu;
  std::vector<double> wall;
  for (const Timing& t : timings) {
    cpu.push_back(t.cpu_ms);
    wall.push_back(t.wall_ms);
  }
  std::printf("  %-34s CPU %6.0f ms (%4.0f-%4.0f)   wall %6.0f ms (%4.0f-%4.0f)\n", name,
              median(cpu), *std::min_element(cpu.begin(), cpu.end()),
              *std::max_element(cpu.begin(), cpu.end()), median(wall),
              *std::min_element(wall.begin(), wall.end()),
              *std::max_element(wall.begin(), wall.end()));
}

void file_read_bench(size_t mib, int rounds) {
  const size_t size = mib << 20;
  char folder[] = "/tmp/zerovo-read-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const std::string path = std::string(folder) + "/sample.wav";
  {
    std::vector<uint8_t> content(size);
    zerovo::bench::fill_random(content);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, content.data(), size) != static_cast<ssize_t>(size)) {
      std::perror(path.c_str());
      std::exit(1);
    }
    ::close(fd);
  }
  // Once each unmeasured: the file is in the page cache for every measured round.
  double zero_fill_ms = 0;
  (void)read_zero_filled(path, zero_fill_ms);
  (void)read_as_the_program_does(path);
  std::vector<Timing> before;
  std::vector<Timing> after;
  std::vector<double> zero_fills;
  for (int round = 0; round < rounds; ++round) {
    const auto zero_filled = [&] {
      double zero_fill = 0;
      before.push_back(timed_read([&] { return read_zero_filled(path, zero_fill); }, size));
      zero_fills.push_back(zero_fill);
    };
    const auto program = [&] {
      after.push_back(timed_read([&] { return read_as_the_program_does(path); }, size));
    };
    if (round % 2 == 0) {
      zero_filled();
      program();
    } else {
      program();
      zero_filled();
    }
  }
  std::printf(
      "\nReading a %zu MiB file into its buffer (fresh memory each round), median of %d "
      "(lowest-highest)\n",
      mib, rounds);
  print_timings("zero-filled, then read (before)", before);
  print_timings("read_at_most into Bytes (now)", after);
  std::vector<double> cpu_saved;
  std::vector<double> wall_saved;
  for (size_t i = 0; i < before.size(); ++i) {
    cpu_saved.push_back(before[i].cpu_ms - after[i].cpu_ms);
    wall_saved.push_back(before[i].wall_ms - after[i].wall_ms);
  }
  std::printf("  saved, round by round                  CPU %6.1f ms   wall %6.1f ms\n",
              median(cpu_saved), median(wall_saved));
  std::printf("  the zero-filling resizes alone, before       %6.1f ms (%.1f-%.1f)\n",
              median(zero_fills), *std::min_element(zero_fills.begin(), zero_fills.end()),
              *std::max_element(zero_fills.begin(), zero_fills.end()));
  ::unlink(path.c_str());
  ::rmdir(folder);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  int rounds = 7;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else
      sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  }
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
  for (size_t mib : sizes)
    file_read_bench(mib, rounds);
  return 0;
}
