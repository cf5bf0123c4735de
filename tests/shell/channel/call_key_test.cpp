// The key that marks a call as the page API's.

#include "shell/channel/call_key.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace zerovo {
namespace {

// Sixteen keys, each 64 lowercase hex characters and all distinct.
TEST(CallKey, IsFreshEachTimeAndHexadecimal) {
  std::set<std::string> keys;
  for (int i = 0; i < 16; ++i) {
    const std::string key = shell::make_call_key();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 16u);
}

TEST(CallKey, OnlyTheWholeKeyMatches) {
  const std::string key = shell::make_call_key();
  EXPECT_TRUE(shell::call_key_matches(key, key));
  std::string changed = key;
  // Changing only the last character gives a key of the same length that differs in one place.
  changed.back() = changed.back() == 'a' ? 'b' : 'a';
  // Refused: no header, empty, one character short, one character extra, one character changed,
  // and the unreplaced placeholder itself.
  const std::optional<std::string_view> refused[] = {
      std::nullopt, "",      std::string_view(key).substr(0, 63),
      key + "0",    changed, "@ZEROVO_CALL_KEY@"};
  for (const auto& given : refused)
    EXPECT_FALSE(shell::call_key_matches(given, key)) << given.value_or("(no header)");
  // An empty expected key must match nothing, not even an empty given key.
  EXPECT_FALSE(shell::call_key_matches("", "")) << "an empty key never matches";
}

TEST(CallKey, IsWrittenIntoEveryPlaceOfTheScript) {
  // Every occurrence of the placeholder is replaced, and a script without it comes back unchanged.
  EXPECT_EQ(shell::with_call_key("a='@ZEROVO_CALL_KEY@';b='@ZEROVO_CALL_KEY@'", "k1"),
            "a='k1';b='k1'");
  EXPECT_EQ(shell::with_call_key("no key here", "k1"), "no key here");
}

}  // namespace
}  // namespace zerovo
