/*
 * Asks the kernel to populate pages for writing ahead of use, and grows byte buffers after giving
 * that hint. grow_for_writing hints only at new room that lies within the current capacity, before
 * the resize.
 */
#include "platform/prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace zerovo::platform {

void prefault_for_writing(void* data, size_t size) {
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(data);
  // Only whole pages are requested. With 4096-byte pages, data at 0x1010 and size 0x3000 give
  // first 0x2000 and end 0x4000, which is two pages.
  const uintptr_t first = (begin + page - 1) & ~(page - 1);
  const uintptr_t end = (begin + size) & ~(page - 1);
  if (end <= first)
    return;
  // Failure only means the pages are mapped later, when they are touched.
  (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

void grow_for_writing(Bytes& bytes, size_t size) {
  // Room beyond capacity would be reallocated by resize, so a hint on the old block would not
  // reach the new one.
  if (size > bytes.size() && size <= bytes.capacity())
    prefault_for_writing(bytes.data() + bytes.size(), size - bytes.size());
  bytes.resize(size);
}

}  // namespace zerovo::platform
