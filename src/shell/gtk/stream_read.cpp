/*
 * Fills a buffer from a GInputStream with repeated blocking reads, because one read may return
 * fewer bytes than asked for.
 */
#include "shell/gtk/stream_read.hpp"

#include "shell/gtk/gerror_text.hpp"

namespace zerovo::shell::gtk {

std::expected<size_t, std::string> read_stream_up_to(GInputStream* stream, uint8_t* data,
                                                     size_t size) {
  size_t used = 0;
  while (used < size) {
    GError* error = nullptr;
    const gssize count = g_input_stream_read(stream, data + used, size - used, nullptr, &error);
    if (count < 0)
      return std::unexpected(take_error_text(error, "read failed"));
    // A count of 0 is the end of the stream.
    if (count == 0)
      break;
    used += static_cast<size_t>(count);
  }
  // For example, size 10 with reads of 6 and then 0 returns 6.
  return used;
}

}  // namespace zerovo::shell::gtk
