#pragma once
// The buffer of a file's or a call's content. Large ones are sized first and then written whole
// (by read() or a copy), so their new room is left as it is rather than zero-filled: a resize of
// a std::vector<uint8_t> writes a zero into every new byte, one more pass over the memory
// (bench/first_touch_bench), only for the bytes to be overwritten at once. Whoever grows a
// Bytes writes its new room before the bytes are read or handed on: a size always counts
// written bytes only. Copies and moves to a larger block go byte by byte here, not through
// memmove as for std::allocator: large buffers are reserved once and never copied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zerovo::platform {

// std::allocator<T>, except that an element made without a value is default-initialised (for
// a byte: left as it is) instead of value-initialised (zeroed).
template <typename T>
class DefaultInitAllocator {
 public:
  using value_type = T;

  DefaultInitAllocator() noexcept = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}

  T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* data, size_t count) noexcept { std::allocator<T>().deallocate(data, count); }

  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    std::construct_at(place, std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const DefaultInitAllocator<U>&) const noexcept {
    return true;
  }
};

using Bytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

}  // namespace zerovo::platform
