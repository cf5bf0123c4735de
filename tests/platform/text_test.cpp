#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace zerovo::platform {
namespace {

struct LowerCase {
  std::string input;
  std::string expected;
};

TEST(LowercaseFull, UsesFullMappingsFinalSigmaAndNoLanguageRule) {
  const LowerCase cases[] = {
      {"Track.WAV", "track.wav"},
      {"\xC4\xB0stanbul.wav", "i\xCC\x87stanbul.wav"},           // İ becomes i + combining dot
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ → σας (final sigma)
      {"\xCE\xA3", "\xCF\x83"},                                  // a lone Σ stays medial
      {"I", "i"},                                                // no Turkish dotless i
      {"\xC3\x89T\xC3\x89.MP3", "\xC3\xA9t\xC3\xA9.mp3"},        // ÉTÉ.MP3
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lowercase_full(c.input), c.expected) << c.input;
}

TEST(LowercaseFull, IntoABufferGivesTheSameTextWhateverTheBufferHeld) {
  // One buffer for every text in turn, as the library's join uses it: a longer text before a
  // shorter one, ASCII before and after texts that need the full mappings.
  const std::string inputs[] = {
      "A MUCH LONGER NAME THAN THE NEXT.WAV",
      "Kick.wav",
      "\xC4\xB0stanbul.wav",
      "\xCE\xA3\xCE\x91\xCE\xA3",
      "A\xFF.WAV",
      "",
      "Z",
  };
  std::string buffer = "left over from before";
  for (const auto& input : inputs) {
    lowercase_full_into(input, buffer);
    EXPECT_EQ(buffer, lowercase_full(input)) << input;
  }
}

TEST(LowercaseFull, ReplacesInvalidBytesFirst) {
  EXPECT_EQ(lowercase_full("A\xFF.WAV"), "a\xEF\xBF\xBD.wav");
}

TEST(LowercaseAscii, TouchesOnlyAsciiLetters) {
  EXPECT_EQ(lowercase_ascii("C:\\Users\\\xC3\x89LOI\\.SSH"), "c:\\users\\\xC3\x89loi\\.ssh");
  EXPECT_EQ(uppercase_ascii("d:\xC3\xA9"), "D:\xC3\xA9");
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space(" \t\n kick .wav \r\v\f"), "kick .wav");
  EXPECT_EQ(trim_white_space("\xC2\xA0\xE3\x80\x80x\xC2\x85"), "x");  // NBSP, U+3000, U+0085
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");      // U+200B is no white space
  EXPECT_EQ(trim_white_space("\xE2\x80\xAF\xE2\x81\x9F"), "");        // U+202F, U+205F
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\xE1\x9A\x80\xE2\x80\xA8"));  // U+1680, U+2028
  EXPECT_FALSE(is_blank(" a "));
}

TEST(Utf8, ValidatesAndRepairsWithOneReplacementPerBadSequence) {
  EXPECT_TRUE(is_valid_utf8("kick \xF0\x9F\xA5\x81.wav"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(to_valid_utf8("a\xE2\x82"), "a\xEF\xBF\xBD");  // a truncated sequence is one character
}

}  // namespace
}  // namespace zerovo::platform
