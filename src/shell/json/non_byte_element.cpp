/*
 * Walks the text of a JSON array element by element, passing over plain byte values by their
 * digits alone and building a value only for the first element that is not one. It uses the
 * json_scan helpers to skip white space and whole values, and it relies on the reader having
 * accepted the text already.
 */
#include "shell/json/non_byte_element.hpp"

#include "shell/json/json_scan.hpp"

namespace zerovo::shell {
namespace {

using json_scan::is_digit;
using json_scan::is_space;
using json_scan::skip_space;

// Whether the element at `pos` is a plain byte value; `end` is set just after its digits.
bool is_plain_byte(std::string_view text, size_t pos, size_t& end) {
  size_t digits = 0;
  unsigned value = 0;
  // At most four digits are read, which is enough to decline any longer number without overflow:
  // "1234" stops at four digits and is declined, "256" reads as 256 and is declined, and "07" is
  // declined for its leading zero.
  while (pos + digits < text.size() && is_digit(text[pos + digits]) && digits < 4) {
    value = value * 10 + static_cast<unsigned>(text[pos + digits] - '0');
    ++digits;
  }
  end = pos + digits;
  if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[pos] == '0'))
    return false;
  // A fraction or an exponent makes it another number.
  return end >= text.size() || text[end] == ',' || text[end] == ']' || is_space(text[end]);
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
      const auto after = json_scan::skip_value(text, pos);
      if (!after)
        return std::nullopt;
      // Only the one element's slice is parsed, and its end comes from skip_value, so no value is
      // built for the elements before it.
      Json element = Json::parse(text.substr(pos, *after - pos), nullptr, false);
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
