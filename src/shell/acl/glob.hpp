#pragma once
// Glob patterns over labels: "*" matches any run of characters, "?" one character, "[...]" a
// character class ("[!...]" negated, ranges "a-z"), "\" escapes the next character.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zerovo::shell {

class GlobPattern {
 public:
  static std::expected<GlobPattern, std::string> compile(std::string_view text);

  bool matches(std::string_view subject) const;
  const std::string& text() const { return text_; }

  struct Token {
    enum class Kind { literal, any_char, any_run, char_class } kind;
    char ch = 0;
    bool negated = false;
    std::vector<std::pair<char, char>> ranges;
  };

 private:
  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace zerovo::shell
