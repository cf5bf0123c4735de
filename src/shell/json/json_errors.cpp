/*
 * Builds the reader's error texts. Each one names the value it found by its kind, and for a scalar
 * also by its value (in backticks, or quoted for a string), then says what was expected.
 */
#include "shell/json/json_errors.hpp"

#include <charconv>
#include <cmath>

namespace zerovo::shell {

std::string describe_float(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // Shortest to_chars output can lack a point, so ".0" is added: 120.0 prints as `120.0`, not
  // `120`. Text such as 1e+300 already holds an exponent and stays as it is.
  if (text.find_first_of(".eE") == std::string::npos)
    text += ".0";
  return text;
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + describe_float(value.get<double>()) + "`";
    case Json::value_t::string: {
      std::string out = "string ";
      // Quoting and escaping go through append_json_string, which repairs invalid UTF-8 first, so
      // the error text stays valid JSON string text.
      append_json_string(out, value.get_ref<const std::string&>());
      return out;
    }
    case Json::value_t::array:
    // Arrays and binary values are named by kind alone, never by their contents.
    case Json::value_t::binary:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unknown value";
  }
}

std::string invalid_type_text(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string invalid_value_text(const Json& found, std::string_view expected) {
  return "invalid value: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string invalid_length_text(size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field_text(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

}  // namespace zerovo::shell
