#pragma once
// Finding, in the text of a JSON array, the first element that is not a plain byte value (one to
// three decimal digits, no sign, fraction, exponent or leading zero, at most 255) without
// building a value for each element before it. The byte-array reader declines an array that
// holds such an element; this says which element it was, so that the caller can report it as
// the JSON reader would, in memory of the order of that one element.

#include <cstddef>
#include <optional>
#include <string_view>

#include "shell/json/json_text.hpp"

namespace zerovo::shell {

// The first element of the array whose opening bracket is at text[open] that is not a plain
// byte value, as a JSON value; an element that is an array or an object stands as an empty one
// (the reader's texts name only its kind). Nothing when every element is a plain byte value.
// The text must be one the JSON reader accepts.
std::optional<Json> first_non_byte_element(std::string_view text, size_t open);

}  // namespace zerovo::shell
