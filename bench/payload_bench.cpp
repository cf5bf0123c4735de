// Large sample payloads and a large offline library, measured side by side in one run:
//
//   payload_bench [--mib N] [--entries N] [--times K] [--rounds R] [--library-only]
//                 [--no-baselines]
//
// 1. Reading the "bytes" argument of write_download_file from its JSON text (N MiB of file
//    content, default 100): the arguments reader, next to a memcpy of the same text (the
//    limit) and a plain DOM parse of it (the baseline), with the peak memory of each.
// 2. Writing the answer of read_local_file_for_upload (the LocalFilePayload) as JSON text, next
//    to a plain DOM dump of the same value.
// 3. get_offline_library with N and K times N stored entries and sample files (default 10,000
//    and 4 times that): a real temporary home folder for each size, the real settings file read
//    through the real settings store; R rounds of each size (default 9), interleaved, so that a
//    change of load on the machine falls on both sizes alike; the median and spread of each
//    size, each phase's median, and the ratio of the medians (about K means linear; the goal is
//    at most 1.1 K). --library-only runs this part alone.
//
// Speeds are GB (10^9 bytes) per second of JSON text, best of several rounds; every peak memory
// is measured in a child process of its own (its peak resident size over its size at start).

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_figures.hpp"
#include "commands/download_folder.hpp"
#include "commands/offline_entry.hpp"
#include "commands/offline_library_store.hpp"
#include "commands/offline_library_view.hpp"
#include "commands/read_local_file_for_upload.hpp"
#include "commands/settings_access.hpp"
#include "random_content.hpp"
#include "shell/channel/app.hpp"
#include "shell/channel/argument_parser.hpp"
#include "shell/json/json_text.hpp"
#include "shell/store/settings_store.hpp"

namespace {

using zerovo::bench::ChildFigures;
using zerovo::bench::in_child;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using zerovo::shell::Json;

struct Options {
  size_t mib = 100;
  size_t entries = 10'000;
  size_t times = 4;
  int rounds = 9;
  bool library_only = false;
  bool baselines = true;
};

zerovo::platform::Bytes random_bytes(size_t count) {
  zerovo::platform::Bytes bytes(count);
  zerovo::bench::fill_random(bytes);
  return bytes;
}

// Best time of `rounds` runs, in seconds.
double best_of(int rounds, const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

double gb_per_s(size_t bytes, double seconds) {
  return static_cast<double>(bytes) / seconds / 1e9;
}

double mb(size_t bytes) {
  return static_cast<double>(bytes) / 1e6;
}

void print_rate(const char* what, size_t bytes, double seconds) {
  std::printf("  %-44s %8.3f GB/s  (%7.1f ms)\n", what, gb_per_s(bytes, seconds), seconds * 1e3);
}

void print_goal(const char* goal, bool met) {
  std::printf("  goal: %-60s %s\n", goal, met ? "MET" : "NOT MET");
}

// ---------------------------------------------------------------------------------------------

bool decode_bench(const Options& options, const zerovo::platform::Bytes& content) {
  // {"filename":"kick.wav","bytes":[…],"mime_type":null}: the shape of a page's arguments.
  const std::string text =
      zerovo::commands::encode_local_file_payload({"kick.wav", content, std::nullopt});
  std::printf("\nReading the \"bytes\" argument: %zu MiB of content, %.1f MB of JSON text\n",
              options.mib, mb(text.size()));

  // First rounds, each in a child of its own, before anything has been freed in this process:
  // they show the memory each way takes, and the time with fresh memory.
  const ChildFigures fast_first = in_child([&] {
    auto parsed = zerovo::shell::parse_arguments(text);
    return parsed && parsed->compact_bytes;
  });
  ChildFigures dom;
  ChildFigures exact;
  if (options.baselines) {
    dom = in_child([&] {
      const Json value = Json::parse(text, nullptr, false);
      return !value.is_discarded();
    });
    // The reader that takes the text value by value (every text that is not the common shape).
    exact = in_child([&] { return zerovo::shell::parse_arguments_exactly(text).has_value(); });
  }

  bool correct = false;
  {
    auto parsed = zerovo::shell::parse_arguments(text);
    correct = parsed && parsed->compact_bytes && *parsed->compact_bytes == content &&
              parsed->value.value("filename", "") == "kick.wav";
  }
  if (!correct) {
    std::printf("  the arguments reader did not give the content back\n");
    return false;
  }
  std::string copy(text.size(), '\0');  // touched once, so the copy measures no page faults
  const double memcpy_s = best_of(5, [&] { std::memcpy(copy.data(), text.data(), text.size()); });
  std::string().swap(copy);
  const double fast_s = best_of(5, [&] {
    auto parsed = zerovo::shell::parse_arguments(text);
    if (!parsed || !parsed->compact_bytes)
      std::abort();
  });

  print_rate("memcpy of the text (the limit)", text.size(), memcpy_s);
  print_rate("arguments reader (fast path)", text.size(), fast_s);
  print_rate("  the same, first round (fresh memory)", text.size(), fast_first.seconds);
  if (options.baselines) {
    print_rate("plain DOM parse, nlohmann (the baseline)", text.size(), dom.seconds);
    print_rate("value-by-value reader (before)", text.size(), exact.seconds);
  }
  const size_t limit = (text.size() + content.size()) * 12 / 10;
  std::printf("  peak memory (the text, held by the request, plus the rise while reading):\n");
  std::printf("    %-42s %8.1f MB  (limit 1.2 x (text + content) = %.1f MB)\n",
              "arguments reader (fast path)", mb(text.size() + fast_first.peak_growth), mb(limit));
  if (options.baselines) {
    std::printf("    %-42s %8.1f MB\n", "plain DOM parse", mb(text.size() + dom.peak_growth));
    std::printf("    %-42s %8.1f MB\n", "value-by-value reader (before)",
                mb(text.size() + exact.peak_growth));
  }
  const bool speed_met = gb_per_s(text.size(), fast_s) >= 1.0;
  const bool memory_met = fast_first.ok && text.size() + fast_first.peak_growth <= limit;
  print_goal("reading >= 1 GB/s of text on one core", speed_met);
  print_goal("peak memory <= 1.2 x (text + content)", memory_met);
  return speed_met && memory_met;
}

bool encode_bench(const Options& options, const zerovo::platform::Bytes& content) {
  const zerovo::commands::LocalFilePayload payload{"kick.wav", content, "audio/wav"};
  const ChildFigures first =
      in_child([&] { return !zerovo::commands::encode_local_file_payload(payload).empty(); });
  size_t length = 0;
  const double fast_s = best_of(5, [&] {
    const std::string text = zerovo::commands::encode_local_file_payload(payload);
    length = text.size();
  });
  std::printf("\nWriting the LocalFilePayload answer: %zu MiB of content, %.1f MB of JSON text\n",
              options.mib, mb(length));
  print_rate("payload writer", length, fast_s);
  print_rate("  the same, first round (fresh memory)", length, first.seconds);
  if (options.baselines) {
    const ChildFigures dump = in_child([&] {
      Json value = Json::object();
      value["filename"] = payload.filename;
      value["bytes"] = payload.bytes;
      value["mime_type"] = *payload.mime_type;
      const auto start = Clock::now();
      const std::string text = value.dump();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("  %-44s %8.3f GB/s  (%7.1f ms; building the value not counted)\n",
                  "plain DOM dump, nlohmann (the baseline)", gb_per_s(text.size(), seconds),
                  seconds * 1e3);
      std::fflush(stdout);
      return text.size() == length;
    });
    if (!dump.ok)
      std::printf("  the DOM dump gave a text of another length\n");
  }
  const bool met = gb_per_s(length, fast_s) >= 1.0;
  print_goal("writing >= 1 GB/s of output", met);
  return met;
}

// ---------------------------------------------------------------------------------------------

struct TempHome {
  fs::path root;
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "zerovo-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    setenv("HOME", root.c_str(), 1);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOWNLOAD_DIR"})
      unsetenv(name);
  }
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

std::string library_name(size_t i) {
  char name[40];
  std::snprintf(name, sizeof name, "Sample %06zu.wav", i);
  return name;
}

// A home folder of its own with `count` stored entries and `count` sample files: every other
// entry names a file on disk (in another case), the other files have no entry.
void make_library(const fs::path& home, size_t count) {
  const fs::path folder = home / "Samples";
  fs::create_directories(folder);
  for (size_t i = 0; i < count; ++i)
    std::ofstream(folder / library_name(i * 2)) << "RIFF";

  Json list = Json::array();
  for (size_t i = 0; i < count; ++i) {
    zerovo::commands::OfflineDownloadEntry entry;
    entry.asset_id = "asset-" + std::to_string(i);
    entry.title = "Sample " + std::to_string(i);
    std::string name = library_name(i);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    entry.filename = name;
    entry.genre = "house";
    entry.bpm = 120;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-%02zu-%02zuT10:00:00Z", 1 + i % 12, 1 + i % 28);
    entry.downloaded_at = stamp;
    list.push_back(*zerovo::commands::encode_entry_to_value(entry));
  }
  Json settings = Json::object();
  settings[std::string(zerovo::commands::kDownloadFolderKey)] = folder.string();
  settings[std::string(zerovo::commands::kOfflineLibraryKey)] = std::move(list);
  const fs::path data = home / ".local/share/com.mirelotavrin.zerovo";
  fs::create_directories(data);
  std::ofstream(data / zerovo::commands::kSettingsFileName) << settings.dump();
}

std::shared_ptr<zerovo::shell::App> fresh_app() {
  auto app = std::make_shared<zerovo::shell::App>();
  app->identifier = "com.mirelotavrin.zerovo";
  app->stores = std::make_shared<zerovo::shell::SettingsStoreFacility>(
      [] { return zerovo::shell::application_data_folder("com.mirelotavrin.zerovo"); });
  return app;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One call as the command makes it, from a store that has not read the file yet; the time
// includes reading the settings file and letting go of everything again.
struct CallFigures {
  double seconds = 0;
  size_t items = 0;
};
CallFigures library_call() {
  const auto start = Clock::now();
  size_t items = 0;
  double answered = 0;
  {
    auto app = fresh_app();
    // As the command does it: the answer is the text; the items are let go after it has left.
    auto library = zerovo::commands::get_offline_library(*app);
    if (!library)
      return {};
    const std::string text = zerovo::commands::encode_library_items(*library);
    answered = seconds_since(start);
    // Every item is an object: count them by their "on_disk" members (not timed).
    for (size_t at = text.find("\"on_disk\""); at != std::string::npos;
         at = text.find("\"on_disk\"", at + 1))
      ++items;
  }
  return {answered, items};
}

// The same call step by step, each step timed.
constexpr size_t kPhases = 6;
constexpr const char* kPhaseNames[kPhases] = {
    "settings file read", "stored entries", "folder listing",
    "joined and sorted",  "written",        "let go (after the answer)"};
std::array<double, kPhases> library_phases() {
  std::array<double, kPhases> phases{};
  auto at = Clock::now();
  const auto lap = [&](size_t phase) {
    const auto now = Clock::now();
    phases[phase] = std::chrono::duration<double>(now - at).count();
    at = now;
  };
  {
    auto app = fresh_app();
    (void)zerovo::commands::open_settings(*app);
    lap(0);
    auto entries = zerovo::commands::load_offline_library(*app);
    lap(1);
    auto listing = zerovo::commands::list_download_folder_files(*app);
    lap(2);
    auto items = zerovo::commands::assemble_offline_library(std::move(*entries), *listing);
    lap(3);
    const std::string text = zerovo::commands::encode_library_items(items);
    lap(4);
  }
  lap(5);
  return phases;
}

struct Spread {
  double median = 0;
  double low = 0;
  double high = 0;
};
Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

bool library_bench(const Options& options) {
  const TempHome temp;
  const size_t counts[2] = {options.entries, options.entries * options.times};
  const fs::path homes[2] = {temp.root / "small", temp.root / "large"};
  for (int size = 0; size < 2; ++size)
    make_library(homes[size], counts[size]);
  std::printf(
      "\nget_offline_library, to its answer (settings file read through the store, folder "
      "listed, joined, sorted, written as JSON), %d rounds of each size, interleaved\n",
      options.rounds);

  // One round of each size before the measured ones: the kernel's caches of both folders and
  // the allocator's memory are then as warm for one size as for the other.
  std::vector<double> seconds[2];
  std::vector<std::array<double, kPhases>> phases[2];
  std::vector<double> pair_ratios;
  for (int round = -1; round < options.rounds; ++round) {
    double pair[2] = {0, 0};
    // The sizes take turns at going first, so neither always runs after the other.
    for (int turn = 0; turn < 2; ++turn) {
      const int size = (round & 1) ? 1 - turn : turn;
      setenv("HOME", homes[size].c_str(), 1);
      const CallFigures call = library_call();
      if (call.items != counts[size] + counts[size] / 2) {
        std::printf("  %zu entries: unexpected answer (%zu items)\n", counts[size], call.items);
        return false;
      }
      const auto phased = library_phases();
      if (round < 0)
        continue;
      pair[size] = call.seconds;
      seconds[size].push_back(call.seconds);
      phases[size].push_back(phased);
    }
    if (round >= 0)
      pair_ratios.push_back(pair[1] / pair[0]);
  }

  Spread totals[2];
  for (int size = 0; size < 2; ++size) {
    totals[size] = spread_of(seconds[size]);
    std::printf("  %6zu entries + %6zu files: median %7.1f ms  (%.1f to %.1f; %zu items)\n",
                counts[size], counts[size], totals[size].median * 1e3, totals[size].low * 1e3,
                totals[size].high * 1e3, counts[size] + counts[size] / 2);
  }
  std::printf("  by phase, median ms (%zu against %zu):\n", counts[1], counts[0]);
  for (size_t phase = 0; phase < kPhases; ++phase) {
    double median[2];
    for (int size = 0; size < 2; ++size) {
      std::vector<double> values;
      for (const auto& round : phases[size])
        values.push_back(round[phase]);
      median[size] = spread_of(values).median;
    }
    std::printf("    %-20s %7.1f  %7.1f   x %.2f\n", kPhaseNames[phase], median[0] * 1e3,
                median[1] * 1e3, median[1] / median[0]);
  }
  const double ratio = totals[1].median / totals[0].median;
  const Spread pairs = spread_of(pair_ratios);
  std::printf("  ratio of the medians: %.2f  (round by round: median %.2f, %.2f to %.2f)\n", ratio,
              pairs.median, pairs.low, pairs.high);
  const double limit = 1.1 * static_cast<double>(options.times);
  const bool met = ratio <= limit;
  char goal[96];
  std::snprintf(goal, sizeof goal,
                "%zu times the entries take about %zu times the time (ratio <= %.1f)",
                options.times, options.times, limit);
  print_goal(goal, met);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mib" && i + 1 < argc) {
      options.mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--entries" && i + 1 < argc) {
      options.entries = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--times" && i + 1 < argc) {
      options.times = std::max<size_t>(2, std::strtoull(argv[++i], nullptr, 10));
    } else if (arg == "--rounds" && i + 1 < argc) {
      options.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--library-only") {
      options.library_only = true;
    } else if (arg == "--no-baselines") {
      options.baselines = false;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--mib N] [--entries N] [--times K] [--rounds R] [--library-only] "
                   "[--no-baselines]\n",
                   argv[0]);
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Large blocks stay with the allocator between rounds, so that rounds after the first measure
  // the code rather than the kernel handing out fresh pages (see docs/performance.md).
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  bool met = true;
  if (!options.library_only) {
    const zerovo::platform::Bytes content = random_bytes(options.mib << 20);
    met = decode_bench(options, content);
    met = encode_bench(options, content) && met;
  }
  met = library_bench(options) && met;
  std::printf("\n%s\n", met ? "every goal met" : "some goal not met");
  return met ? 0 : 1;
}
