#include "shell/json/json_text.hpp"

#include <cstdio>

#include "platform/text.hpp"

namespace zerovo::shell {
namespace {

// Records where and why a parse stopped; builds nothing.
struct ErrorProbe : nlohmann::json_sax<Json> {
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
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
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
};

}  // namespace

std::string json_error_text(const JsonError& error) {
  if (error.line == 0)
    return error.message;
  return error.message + " at line " + std::to_string(error.line) + " column " +
         std::to_string(error.column);
}

JsonError json_parse_error_at(std::string_view text) {
  ErrorProbe probe;
  Json::sax_parse(text, &probe, nlohmann::detail::input_format_t::json, true);
  if (probe.error.message.empty())
    probe.error.message = "invalid JSON";
  return probe.error;
}

std::expected<Json, JsonError> parse_json(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded())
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
