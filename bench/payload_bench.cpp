// Large sample payloads: writing a file's bytes as the JSON answer of
// read_local_file_for_upload, and reading the "bytes" argument of write_download_file.
// Figures are bytes of file content per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "commands/read_local_file_for_upload.hpp"
#include "shell/channel/argument_parser.hpp"

namespace {

std::vector<uint8_t> random_bytes(size_t count) {
  std::mt19937 engine(42);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes)
    b = static_cast<uint8_t>(byte(engine));
  return bytes;
}

void EncodePayload(benchmark::State& state) {
  const zerovo::commands::LocalFilePayload payload{
      "kick.wav", random_bytes(static_cast<size_t>(state.range(0))), "audio/wav"};
  for (auto _ : state) {
    std::string text = zerovo::commands::encode_local_file_payload(payload);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void DecodeBytesArgument(benchmark::State& state) {
  const zerovo::commands::LocalFilePayload payload{
      "kick.wav", random_bytes(static_cast<size_t>(state.range(0))), std::nullopt};
  // {"filename":"kick.wav","bytes":[…],"mime_type":null} has the shape of the write arguments.
  const std::string text = zerovo::commands::encode_local_file_payload(payload);
  for (auto _ : state) {
    auto parsed = zerovo::shell::parse_arguments(text);
    if (!parsed || !parsed->compact_bytes)
      state.SkipWithError("bytes were not kept compactly");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(EncodePayload)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBytesArgument)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
