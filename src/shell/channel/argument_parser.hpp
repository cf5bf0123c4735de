#pragma once
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/channel/invoke_request.hpp"

namespace zerovo::shell {

// Parses a JSON arguments text. A top-level "bytes" member that is an array of byte values
// (whole numbers 0 to 255) goes into ParsedArguments::compact_bytes instead of the value.
// The common shape, a top-level object with one "bytes" array of plain unsigned decimal numbers,
// is read by a fast scanner; any other text goes through the JSON reader value by value, with
// the same result.
std::expected<ParsedArguments, JsonError> parse_arguments(std::string_view text);

// The same, always value by value through the JSON reader.
std::expected<ParsedArguments, JsonError> parse_arguments_exactly(std::string_view text);

// The key of the top-level member whose value holds the byte at `offset` of an arguments text
// (where the reading of a text that does not read stopped); nothing when that byte lies
// outside every member's value, or the text is no object.
std::optional<std::string> argument_at(std::string_view text, size_t offset);

}  // namespace zerovo::shell
