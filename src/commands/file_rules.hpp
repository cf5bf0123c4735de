#pragma once
// Rules over sample-file names that several commands share: which names count as sample
// files, the largest file the library reads or writes, the MIME type of a name, and the
// cleaning of a name before it is written into a folder. All of them work on texts only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zerovo::commands {

// 500 MiB: a file of exactly this size passes, one byte more does not.
inline constexpr uint64_t kMaxFileBytes = 524'288'000;

// The lower-case suffixes of sample files, tried in this order.
inline constexpr std::array<std::string_view, 10> kAllowedFileSuffixes{
    ".wav", ".mp3", ".flac", ".aiff", ".ogg", ".zip", ".mid", ".midi", ".vstpreset", ".aupreset"};

// True when the text, lower-cased with the full Unicode mapping, ends with an allowed suffix
// (compared byte for byte). kick.wav.txt does not pass; ".wav" on its own does.
bool has_allowed_suffix(std::string_view text);

// The MIME type chosen from the end of the lower-cased name; "application/octet-stream" for
// every name that matches no entry of the table.
std::string mime_type_for_name(std::string_view name);

// Each of the nine characters " * / : < > ? \ | becomes "_"; the result has as many characters
// as the input.
std::string replace_reserved_name_chars(std::string_view name);
// The reserved characters replaced, then White_Space trimmed at both ends; "download" when
// nothing is left. Never empty, never holds a folder separator or a drive prefix.
std::string sanitize_file_name(std::string_view name);

inline constexpr std::string_view kFallbackFileName = "download";

}  // namespace zerovo::commands
