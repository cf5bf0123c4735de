#pragma once
// Large buffers that are about to be written whole (a file read into memory, a call's bytes
// arriving from the page) are mapped in one step by the kernel rather than one fault per page
// as they are first touched: on a virtual machine a page fault costs microseconds, and a
// 100 MiB buffer holds 25,600 pages.

#include <cstddef>
#include <cstdint>

#include "platform/bytes.hpp"

namespace zerovo::platform {

// Asks the kernel to map the whole pages inside [data, data + size) writable now. Only a hint:
// a kernel without the request (before Linux 5.14), or memory it cannot map now, leaves the
// pages to be mapped as they are touched.
void prefault_for_writing(void* data, size_t size);

// Resizes the buffer to `size` for it to be filled; new room that lies within the buffer's
// reserved capacity is mapped ahead first. The new room is not zero-filled: the caller writes
// it whole, or sizes the buffer back to what it wrote.
void grow_for_writing(Bytes& bytes, size_t size);

}  // namespace zerovo::platform
