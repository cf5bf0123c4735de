/*
 * Creates this run's call key from system randomness, checks a header's value against it, and
 * writes the key or other values into script text at placeholders. make_call_key aborts the
 * program rather than return a key that is only partly random.
 */
#include "shell/channel/call_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zerovo::shell {

std::string make_call_key() {
  std::array<uint8_t, 32> random{};
  size_t filled = 0;
  while (filled < random.size()) {
    // getrandom may fill less than asked, so the loop resumes at `filled`; an interrupted call
    // (EINTR) is simply retried.
    const ssize_t got = ::getrandom(random.data() + filled, random.size() - filled, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      // Without the system's randomness there is no key a page could not guess.
      std::fprintf(stderr, "no random bytes for the command channel's key\n");
      std::abort();
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  key.reserve(random.size() * 2);
  // Each byte becomes two lowercase hex digits (0xA7 gives "a7"), so 32 bytes give 64 characters.
  for (uint8_t byte : random) {
    key.push_back(kDigits[byte >> 4]);
    key.push_back(kDigits[byte & 15]);
  }
  return key;
}

bool call_key_matches(std::optional<std::string_view> given, std::string_view key) {
  if (!given || key.empty() || given->size() != key.size())
    return false;
  // No early exit: every position is compared, and the loop only gathers differing bits.
  unsigned char difference = 0;
  for (size_t i = 0; i < key.size(); ++i)
    difference |= static_cast<unsigned char>((*given)[i] ^ key[i]);
  return difference == 0;
}

std::string with_placeholder(std::string_view script, std::string_view placeholder,
                             std::string_view value) {
  std::string text(script);
  // The search resumes after the inserted value, so a value that itself contains the placeholder
  // is not replaced again.
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string with_call_key(std::string_view script, std::string_view key) {
  return with_placeholder(script, kCallKeyPlaceholder, key);
}

}  // namespace zerovo::shell
