// A large "bytes" array whose last element is not a byte value, read as write_download_file's
// arguments:
//
//   non_byte_element_bench [--mb N] [--no-baseline]
//
// The text is N MB (default 200) of JSON; its last element is 256. Each way is measured in a
// child process of its own: the time, and how far the resident size rose above the size at
// the start (the text itself is already there). The arguments reader must give the reader's
// error text for that element with a rise below half the text's size; the value-by-value
// reader, which it used to fall back to, is the baseline.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "child_figures.hpp"
#include "shell/channel/argument_parser.hpp"
#include "shell/channel/arguments.hpp"

namespace {

using zerovo::bench::ChildFigures;
using zerovo::bench::in_child;

double mb(size_t bytes) {
  return static_cast<double>(bytes) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  size_t text_mb = 200;
  bool baseline = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mb" && i + 1 < argc) {
      text_mb = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--no-baseline") {
      baseline = false;
    } else {
      std::fprintf(stderr, "usage: %s [--mb N] [--no-baseline]\n", argv[0]);
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string text = R"({"filename":"kick.wav","bytes":[)";
  const size_t target = text_mb * 1000 * 1000;
  text.reserve(target + 16);
  for (unsigned i = 0; text.size() < target; ++i)
    text += std::to_string(i % 256) + ",";
  text += "256]}";
  const std::string expected =
      "invalid args `bytes` for command `write_download_file`: invalid value: integer `256`, "
      "expected u8";
  std::printf("A bytes array ending in 256: %.1f MB of JSON text\n", mb(text.size()));

  const ChildFigures reader = in_child([&] {
    // The child's own text moves into the request, as the channel's does.
    zerovo::shell::InvokeRequest request("write_download_file",
                                         zerovo::shell::JsonPayload{std::move(text)}, nullptr,
                                         nullptr, nullptr);
    auto bytes = zerovo::shell::argument_bytes(request, "bytes");
    return !bytes && bytes.error() == expected;
  });
  std::printf("  %-36s %8.2f s  rise %9.1f MB  %s\n", "arguments reader", reader.seconds,
              mb(reader.peak_growth), reader.ok ? "(the reader's text)" : "(WRONG ANSWER)");
  if (baseline) {
    const ChildFigures exact =
        in_child([&] { return zerovo::shell::parse_arguments_exactly(text).has_value(); });
    std::printf("  %-36s %8.2f s  rise %9.1f MB\n", "value-by-value reader (before)", exact.seconds,
                mb(exact.peak_growth));
  }
  // The fast reading has decoded the bytes before the last element (one byte for each) when it
  // meets the 256; nothing else of the array is built.
  const bool met = reader.ok && reader.peak_growth <= text.size() / 2;
  std::printf("  goal: %-56s %s\n", "rise <= 0.5 x the text", met ? "MET" : "NOT MET");
  return met ? 0 : 1;
}
