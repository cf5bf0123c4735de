#pragma once
// Blocking reads of a request body's stream, for threads of GIO's pool.

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace zerovo::shell::gtk {

// Reads until `size` bytes are in or the stream ends: the number read (less than `size` only
// at the end of the stream), or the error's text.
std::expected<size_t, std::string> read_stream_up_to(GInputStream* stream, uint8_t* data,
                                                     size_t size);

}  // namespace zerovo::shell::gtk
