#pragma once
// JSON values, parsing with positions, and compact writing. Object members are kept ordered
// by key, byte by byte, and a repeated key keeps its last value.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zerovo::shell {

using Json = nlohmann::json;

// A reading error. Errors found in text carry their place: the byte at which the reading
// stopped (`offset`; the text's size for its end) and, for people, its line and column, both
// counted the way the reader counts them: lines from 1, split at every line break byte, even
// one inside a string; the column is the byte's place in its line, from 1, and a line break
// that stops the reading is the start of the next line, at column 0.
struct JsonError {
  std::string message;
  size_t line = 0;  // 0 when the error was not found while parsing text
  size_t column = 0;
  size_t offset = 0;
};

// The message, followed by " at line L column C" for errors found while parsing text.
std::string json_error_text(const JsonError& error);

std::expected<Json, JsonError> parse_json(std::string_view text);
// The error of a text that failed to parse, with its line and column.
JsonError json_parse_error_at(std::string_view text);
// Whether parse_json would take the text (nesting bound included), without building a value.
bool is_json_text(std::string_view text);

// Compact JSON (no white space); invalid UTF-8 in a string is written as U+FFFD.
std::string to_compact_json(const Json& value);
// Appends `text` as a JSON string literal (RFC 8259 escaping, UTF-8 kept as it is).
void append_json_string(std::string& out, std::string_view text);

}  // namespace zerovo::shell
