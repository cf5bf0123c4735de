#include "shell/json/non_byte_element.hpp"

namespace zerovo::shell {
namespace {

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

size_t skip_space(std::string_view text, size_t pos) {
  while (pos < text.size() && is_json_space(text[pos]))
    ++pos;
  return pos;
}

// Whether the element at `pos` is a plain byte value; `end` is set just after its digits.
bool is_plain_byte(std::string_view text, size_t pos, size_t& end) {
  size_t digits = 0;
  unsigned value = 0;
  while (pos + digits < text.size() && is_digit(text[pos + digits]) && digits < 4) {
    value = value * 10 + static_cast<unsigned>(text[pos + digits] - '0');
    ++digits;
  }
  end = pos + digits;
  if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[pos] == '0'))
    return false;
  // A fraction or an exponent makes it another number.
  return end >= text.size() || text[end] == ',' || text[end] == ']' || is_json_space(text[end]);
}

// Just after the string whose opening quote is at `pos`.
size_t after_string(std::string_view text, size_t pos) {
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] == '\\') {
      ++pos;
    } else if (text[pos] == '"') {
      return pos + 1;
    }
  }
  return text.size();
}

// Just after the scalar (number or literal) at `pos`.
size_t after_scalar(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] != ',' && text[pos] != ']' && text[pos] != '}' &&
         !is_json_space(text[pos])) {
    ++pos;
  }
  return pos;
}

}  // namespace

std::optional<Json> first_non_byte_element(std::string_view text, size_t open) {
  if (open >= text.size() || text[open] != '[')
    return std::nullopt;
  size_t pos = skip_space(text, open + 1);
  while (pos < text.size() && text[pos] != ']') {
    size_t end = pos;
    if (!is_plain_byte(text, pos, end)) {
      const char first = text[pos];
      if (first == '[')
        return Json::array();
      if (first == '{')
        return Json::object();
      const size_t after = first == '"' ? after_string(text, pos) : after_scalar(text, pos);
      Json element = Json::parse(text.substr(pos, after - pos), nullptr, false);
      if (element.is_discarded())
        return std::nullopt;
      return element;
    }
    pos = skip_space(text, end);
    if (pos < text.size() && text[pos] == ',')
      pos = skip_space(text, pos + 1);
  }
  return std::nullopt;
}

}  // namespace zerovo::shell
