#pragma once
// Reading a JSON array of byte values straight from its text, without building a JSON value:
// the shape in which pages send a file's content, `[0,127,255]`, possibly with JSON white
// space around the elements. Only plain unsigned decimal numbers from 0 to 255 are taken;
// anything else (a sign, a fraction, an exponent, a leading zero, a string, a nested value, a
// number of four digits or more) makes the reading decline, so that the caller can hand the
// text to the full JSON reader and report exactly what that reader reports.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/bytes.hpp"

namespace zerovo::shell {

// Decodes the array whose opening bracket is at text[open]. Gives the position just after its
// closing bracket and fills `out` with the values (resized to fit), or nothing when the array
// is not made of plain byte values only; `out` is then unspecified.
std::optional<size_t> decode_byte_array_text(std::string_view text, size_t open,
                                             platform::Bytes& out);

}  // namespace zerovo::shell
