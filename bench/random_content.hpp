#pragma once
// For the benchmarks: content that no compressor or cache guesses, the same in every run.

#include <cstdint>
#include <span>

namespace zerovo::bench {

// Fills the bytes from a xorshift sequence with a fixed seed.
inline void fill_random(std::span<uint8_t> bytes) {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = static_cast<uint8_t>(state >> 56);
  }
}

}  // namespace zerovo::bench
