#pragma once
#include <expected>
#include <string_view>

#include "shell/channel/invoke_request.hpp"

namespace zerovo::shell {

// Parses a JSON arguments text. A top-level "bytes" member that is an array of byte values
// (whole numbers 0 to 255) goes into ParsedArguments::compact_bytes instead of the value.
std::expected<ParsedArguments, JsonError> parse_arguments(std::string_view text);

}  // namespace zerovo::shell
