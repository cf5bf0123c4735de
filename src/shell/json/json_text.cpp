#include "shell/json/json_text.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/text.hpp"
#include "shell/json/bounded_sax.hpp"

namespace zerovo::shell {
namespace {

constexpr std::string_view kRecursionLimitText = "recursion limit exceeded";
constexpr std::string_view kNumberOutOfRangeText = "number out of range";

// The error at the byte `offset` of `text`, placed by the rule of JsonError.
JsonError error_at(std::string_view message, std::string_view text, size_t offset) {
  const std::string_view through = text.substr(0, std::min(offset + 1, text.size()));
  JsonError error{std::string(message), 1, 0, offset};
  size_t line_start = 0;
  for (size_t i = through.find('\n'); i != std::string_view::npos; i = through.find('\n', i + 1)) {
    ++error.line;
    line_start = i + 1;
  }
  error.column = offset + 1 - line_start;
  return error;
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
  // `position` counts the bytes the reader took, the one that stopped it included (one more
  // than the text's size at its end).
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    const size_t offset = position == 0 ? 0 : position - 1;
    // The one range error of reading is a number too large for a double (the reader has
    // given back the byte after the number, so the error names the number's last byte).
    if (dynamic_cast<const nlohmann::detail::out_of_range*>(&ex) != nullptr) {
      place(kNumberOutOfRangeText, offset);
      return false;
    }
    // The reader's text is "[json.exception.parse_error.N] parse error at <place>: <message>";
    // the place is ours to write.
    std::string_view what = ex.what();
    const size_t colon = what.find(": ");
    if (colon != std::string_view::npos)
      what.remove_prefix(colon + 2);
    place(what, offset);
    return false;
  }

  void place(std::string_view message, size_t offset) { error = error_at(message, text, offset); }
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
  // Runs of bytes that need no escape (nearly every text) are appended whole.
  const auto plain = [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
  };
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && plain(text[end]))
      ++end;
    out.append(text.data() + at, end - at);
    if (end == text.size())
      break;
    at = end + 1;
    const char c = text[end];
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
      default: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", byte);
        out += escape;
      }
    }
  }
  out.push_back('"');
}

}  // namespace zerovo::shell
