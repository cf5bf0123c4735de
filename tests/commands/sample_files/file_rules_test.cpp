// The text rules shared by the sample-file commands: the suffix rule, the MIME table, name
// cleaning and the type-then-size test.

#include "commands/file_rules.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "commands/read_local_file_for_upload.hpp"
#include "commands/write_download_file.hpp"
#include "printable.hpp"

namespace zerovo::commands {
namespace {

struct SuffixCase {
  std::string name;
  bool allowed;
};

// Gives gtest a readable label for each parameter; the name is passed through `testing::printable`
// because several names hold non-ASCII or invalid bytes.
void PrintTo(const SuffixCase& c, std::ostream* out) {
  *out << testing::printable(c.name);
}

class SuffixRule : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(SuffixRule, MatchesLowerCasedEnd) {
  EXPECT_EQ(has_allowed_suffix(GetParam().name), GetParam().allowed) << GetParam().name;
}

// ".wav" alone passes, so an empty stem is allowed, while a trailing space, a trailing ".txt" or a
// bare "wav" fails. "loop.aif" is refused even though the MIME table below knows it.
INSTANTIATE_TEST_SUITE_P(
    Names, SuffixRule,
    ::testing::Values(SuffixCase{"kick.wav", true}, SuffixCase{"Track.WAV", true},
                      SuffixCase{"a.mp3", true}, SuffixCase{"a.Flac", true},
                      SuffixCase{"a.AIFF", true}, SuffixCase{"a.ogg", true},
                      SuffixCase{"a.zip", true}, SuffixCase{"beat.MIDI", true},
                      SuffixCase{"beat.mid", true}, SuffixCase{"bass.vstpreset", true},
                      SuffixCase{"pad.AuPreset", true}, SuffixCase{".wav", true},
                      SuffixCase{"notes.wav.txt", false}, SuffixCase{"kick.wav ", false},
                      SuffixCase{"loop.aif", false}, SuffixCase{"wav", false},
                      SuffixCase{"ab", false}, SuffixCase{"", false}, SuffixCase{"kickwav", false},
                      // Fullwidth letters have no ASCII lower case.
                      SuffixCase{"kick.\xEF\xBC\xB7\xEF\xBC\xA1\xEF\xBC\xB6", false},
                      // Full mapping: capital I with dot above becomes i and a combining dot.
                      SuffixCase{"x.m\xC4\xB0"
                                 "di",
                                 false},
                      // Invalid bytes before the suffix do not matter.
                      SuffixCase{"\xFF.wav", true}));

struct MimeCase {
  std::string name;
  std::string mime_type;
};

void PrintTo(const MimeCase& c, std::ostream* out) {
  *out << testing::printable(c.name);
}

class MimeTable : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeTable, ChoosesTypeFromLowerCasedEnd) {
  EXPECT_EQ(mime_type_for_name(GetParam().name), GetParam().mime_type) << GetParam().name;
}

// Preset suffixes that the suffix rule allows, unknown suffixes and the empty name all fall back
// to application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Names, MimeTable,
    ::testing::Values(MimeCase{"Kick.WAV", "audio/wav"}, MimeCase{"a.mp3", "audio/mpeg"},
                      MimeCase{"song.flac", "audio/flac"}, MimeCase{"a.aiff", "audio/aiff"},
                      MimeCase{"loop.aif", "audio/aiff"}, MimeCase{"a.ogg", "audio/ogg"},
                      MimeCase{"beat.MIDI", "audio/midi"}, MimeCase{"beat.mid", "audio/midi"},
                      MimeCase{"a.zip", "application/zip"},
                      MimeCase{"bass.vstpreset", "application/octet-stream"},
                      MimeCase{"pad.aupreset", "application/octet-stream"},
                      MimeCase{"notes.txt", "application/octet-stream"},
                      MimeCase{"wav", "application/octet-stream"},
                      MimeCase{"", "application/octet-stream"}));

struct SanitizeCase {
  std::string name;
  std::string cleaned;
};

void PrintTo(const SanitizeCase& c, std::ostream* out) {
  *out << testing::printable(c.name);
}

class SanitizeFileName : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeFileName, ReplacesTrimsOrFallsBack) {
  EXPECT_EQ(sanitize_file_name(GetParam().name), GetParam().cleaned);
}

// Each reserved character becomes one "_". Surrounding whitespace, including no-break and
// ideographic spaces, is trimmed, and a name left empty becomes "download". Device names, "..",
// trailing dots and an inner tab are kept, and a Windows path flattens into one name.
INSTANTIATE_TEST_SUITE_P(
    Names, SanitizeFileName,
    ::testing::Values(SanitizeCase{"a/b:c?.wav", "a_b_c_.wav"},
                      SanitizeCase{"\"*/:<>?\\|", "_________"}, SanitizeCase{"", "download"},
                      SanitizeCase{" \t\xC2\xA0\xE3\x80\x80", "download"},
                      SanitizeCase{"  kick.wav\n", "kick.wav"},
                      SanitizeCase{"\xE3\x80\x80lead.wav", "lead.wav"},
                      SanitizeCase{"CON.wav", "CON.wav"}, SanitizeCase{"a\tb.wav", "a\tb.wav"},
                      SanitizeCase{"..", ".."}, SanitizeCase{"trail.", "trail."},
                      SanitizeCase{"\xC3\xA9<\xC3\xBC>.wav", "\xC3\xA9_\xC3\xBC_.wav"},
                      SanitizeCase{"C:\\Samples\\kick.wav", "C__Samples_kick.wav"}));

TEST(ReplaceReservedNameChars, KeepsEveryOtherCharacter) {
  // Unlike `sanitize_file_name`, this only replaces characters: the outer spaces stay, as do a
  // control byte and multi-byte characters.
  EXPECT_EQ(replace_reserved_name_chars(" a|b "), " a_b ");
  EXPECT_EQ(replace_reserved_name_chars("\x01\xE2\x82\xAC"), "\x01\xE2\x82\xAC");
}

struct ValidateCase {
  std::string name;
  uint64_t byte_count;
  std::string error;  // empty: passes
};

// The byte count is appended so cases with the same name still get distinct labels.
void PrintTo(const ValidateCase& c, std::ostream* out) {
  *out << testing::printable(c.name) << "_" << c.byte_count;
}

class ValidateDownloadFile : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateDownloadFile, TypeFirstThenSize) {
  const auto result = validate_download_file(GetParam().name, GetParam().byte_count);
  if (GetParam().error.empty()) {
    EXPECT_TRUE(result.has_value()) << result.error();
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().error);
  }
}

// 524,288,000 bytes passes and one more fails. "kick.txt" at the oversized count reports the type
// error, which shows the type is tested before the size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ValidateDownloadFile,
    ::testing::Values(ValidateCase{"kick.wav", 0, ""}, ValidateCase{"kick.wav", 524'288'000, ""},
                      ValidateCase{"kick.wav", 524'288'001, "File too large"},
                      ValidateCase{"kick.txt", 524'288'001, "File type not allowed"},
                      ValidateCase{"ab", 1, "File type not allowed"}));

TEST(UploadMessages, SizeTypeAndNameTexts) {
  EXPECT_EQ(format_upload_size_error(), "File too large \xE2\x80\x94 maximum 500 MB per file.");
  EXPECT_EQ(upload_name_or_default(std::nullopt), "file");
  EXPECT_EQ(upload_name_or_default(std::string("a.wav")), "a.wav");
  // Upload type checks give their own message: "loop.aif" and a name with no suffix are refused,
  // while an upper-case ".WAV" passes.
  EXPECT_TRUE(validate_upload_type("Kick.WAV").has_value());
  EXPECT_EQ(validate_upload_type("loop.aif").error(), "File type not allowed for upload");
  EXPECT_EQ(validate_upload_type("file").error(), "File type not allowed for upload");
}

}  // namespace
}  // namespace zerovo::commands
