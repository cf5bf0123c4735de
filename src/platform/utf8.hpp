#pragma once
// A strict UTF-8 decoder shared by the text helpers.

#include <cstddef>
#include <string_view>

namespace zerovo::platform {

struct Utf8Step {
  char32_t code_point;  // U+FFFD when the sequence is not valid
  size_t length;        // bytes taken: the whole character, or the maximal invalid subpart
  bool valid;
};

// Decodes the character that starts at `offset`; the text must have a byte there.
Utf8Step decode_utf8_at(std::string_view text, size_t offset);
void append_utf8(std::string& out, char32_t code_point);

}  // namespace zerovo::platform
