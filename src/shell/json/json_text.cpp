#include "shell/json/json_text.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/text.hpp"
#include "shell/json/bounded_sax.hpp"

namespace zerovo::shell {
namespace {

// The library's exception id for a number too large for a double.
constexpr int kNumberOverflowId = 406;

constexpr std::string_view kRecursionLimitText = "recursion limit exceeded";
constexpr std::string_view kNumberOutOfRangeText = "number out of range";

// Line and column (both from 1, the column counted in bytes) of the byte at `offset`.
struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};

TextPosition position_of_offset(std::string_view text, size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  TextPosition at;
  size_t line_start = 0;
  for (size_t i = before.find('\n'); i != std::string_view::npos; i = before.find('\n', i + 1)) {
    ++at.line;
    line_start = i + 1;
  }
  at.column = offset - line_start + 1;
  return at;
}

// Where the first array or object nested deeper than kMaxJsonDepth opens, in a text that the
// reader has read up to that point; nothing when the text nests no deeper.
std::optional<size_t> offset_of_excess_depth(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth)
        return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

// Records where and why a parse stopped; builds nothing.
struct ErrorProbe : nlohmann::json_sax<Json> {
  explicit ErrorProbe(std::string_view parsed_text) : text(parsed_text) {}

  std::string_view text;
  JsonError error;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    if (ex.id == kNumberOverflowId) {
      // The position is the byte just after the number: the error names its last character.
      place(kNumberOutOfRangeText, position == 0 ? 0 : position - 1);
      return false;
    }
    std::string what = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: message"
    const size_t colon = what.find(": ");
    if (colon != std::string::npos) {
      const std::string head = what.substr(0, colon);
      size_t line = 0;
      size_t column = 0;
      const size_t at = head.find("at line ");
      if (at != std::string::npos &&
          std::sscanf(head.c_str() + at, "at line %zu, column %zu", &line, &column) == 2) {
        error.line = line;
        error.column = column;
      }
      what = what.substr(colon + 2);
    }
    error.message = what;
    return false;
  }

  void place(std::string_view message, size_t offset) {
    const TextPosition at = position_of_offset(text, offset);
    error = JsonError{std::string(message), at.line, at.column};
  }
};

}  // namespace

std::string json_error_text(const JsonError& error) {
  if (error.line == 0)
    return error.message;
  return error.message + " at line " + std::to_string(error.line) + " column " +
         std::to_string(error.column);
}

JsonError json_parse_error_at(std::string_view text) {
  ErrorProbe probe(text);
  DepthBoundedSax<ErrorProbe> bounded(probe);
  Json::sax_parse(text, &bounded, nlohmann::detail::input_format_t::json, true);
  if (bounded.exceeded()) {
    // The reader has accepted everything before the bracket, so a plain scan finds it.
    probe.place(kRecursionLimitText, offset_of_excess_depth(text).value_or(0));
  }
  if (probe.error.message.empty())
    probe.error.message = "invalid JSON";
  return probe.error;
}

bool is_json_text(std::string_view text) {
  ErrorProbe probe(text);
  return sax_parse_bounded(text, probe);
}

std::expected<Json, JsonError> parse_json(std::string_view text) {
  Json value;
  nlohmann::detail::json_sax_dom_parser<Json> builder(value, /*allow_exceptions_=*/false);
  if (!sax_parse_bounded(text, builder) || builder.is_errored())
    return std::unexpected(json_parse_error_at(text));
  return value;
}

std::string to_compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void append_json_string(std::string& out, std::string_view text) {
  std::string repaired;
  if (!platform::is_valid_utf8(text)) {
    repaired = platform::to_valid_utf8(text);
    text = repaired;
  }
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace zerovo::shell
