#pragma once
// Small steps over JSON text for the readers that look at a text without building values (the
// byte-array reader, the search for a call's "bytes" member). They only find where things end:
// whether the text is valid JSON is left to the full reader.

#include <cstddef>
#include <optional>
#include <string_view>

namespace zerovo::shell::json_scan {

inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

inline size_t skip_space(std::string_view text, size_t pos) {
  while (pos < text.size() && is_space(text[pos]))
    ++pos;
  return pos;
}

// From the opening quote of a string to just after its closing quote.
inline std::optional<size_t> skip_string(std::string_view text, size_t pos) {
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] == '\\') {
      ++pos;
    } else if (text[pos] == '"') {
      return pos + 1;
    }
  }
  return std::nullopt;
}

// From the first character of a value to just after it.
inline std::optional<size_t> skip_value(std::string_view text, size_t pos) {
  if (pos >= text.size())
    return std::nullopt;
  if (text[pos] == '"')
    return skip_string(text, pos);
  if (text[pos] == '{' || text[pos] == '[') {
    size_t depth = 0;
    while (pos < text.size()) {
      const char c = text[pos];
      if (c == '"') {
        const auto after = skip_string(text, pos);
        if (!after)
          return std::nullopt;
        pos = *after;
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return pos + 1;
      }
      ++pos;
    }
    return std::nullopt;
  }
  const size_t start = pos;
  while (pos < text.size() && text[pos] != ',' && text[pos] != '}' && text[pos] != ']' &&
         !is_space(text[pos])) {
    ++pos;
  }
  return pos == start ? std::nullopt : std::optional<size_t>(pos);
}

}  // namespace zerovo::shell::json_scan
