#pragma once
// Unicode text helpers over UTF-8.

#include <string>
#include <string_view>

namespace zerovo::platform {

// The full Unicode default lower-case mapping: full mappings (one character may become
// several), the Final_Sigma condition, no language-specific rule. Invalid UTF-8 sequences
// become U+FFFD first.
std::string lowercase_full(std::string_view text);
// The same into `out` (replacing what it held): for ASCII text without a new string, so that
// lower-casing thousands of names one after another reuses one buffer.
void lowercase_full_into(std::string_view text, std::string& out);
// Only the ASCII letters A to Z become a to z.
std::string lowercase_ascii(std::string_view text);
std::string uppercase_ascii(std::string_view text);

// Unicode's White_Space property.
bool is_white_space(char32_t c);
// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);
// Empty, or made only of White_Space characters.
bool is_blank(std::string_view text);

bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace zerovo::platform
