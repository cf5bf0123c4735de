#pragma once
// Test-case texts written for test names: printable ASCII kept, every other byte as \xNN.

#include <cstdio>
#include <string>
#include <string_view>

namespace zerovo::testing {

inline std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out.empty() ? "(empty)" : out;
}

}  // namespace zerovo::testing
