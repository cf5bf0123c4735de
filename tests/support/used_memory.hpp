#pragma once
// Byte buffers are grown without zeroing their new room (platform::Bytes): tests of the readers
// that fill them run in memory that held other content before, so that a byte handed on
// without being written shows as that content.

#include <cstddef>
#include <cstdint>

#include "platform/bytes.hpp"

namespace zerovo::testing {

inline constexpr uint8_t kUsedMemoryFill = 0xA5;

// Leaves freed blocks of about `size` bytes with the allocator, every byte kUsedMemoryFill, for
// the next buffer of that size to be made from. The first block of a large size is mapped for
// itself and given back when freed; the allocator then keeps blocks of that size, and later
// ones reuse their memory.
inline void leave_used_memory(size_t size) {
  for (int round = 0; round < 3; ++round) {
    platform::Bytes used(size, kUsedMemoryFill);
    asm volatile("" : : "r"(used.data()) : "memory");  // the fill is really written
  }
}

}  // namespace zerovo::testing
