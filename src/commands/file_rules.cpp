#include "commands/file_rules.hpp"

#include <utility>

#include "platform/text.hpp"

namespace zerovo::commands {
namespace {

struct MimeEntry {
  std::string_view suffix;
  std::string_view mime_type;
};

// Tried in this order; .aif has a type although it is no sample-file suffix.
constexpr std::array<MimeEntry, 9> kMimeTypes{{
    {".wav", "audio/wav"},
    {".mp3", "audio/mpeg"},
    {".flac", "audio/flac"},
    {".aiff", "audio/aiff"},
    {".aif", "audio/aiff"},
    {".ogg", "audio/ogg"},
    {".mid", "audio/midi"},
    {".midi", "audio/midi"},
    {".zip", "application/zip"},
}};

constexpr std::string_view kOctetStream = "application/octet-stream";
constexpr size_t kShortestSuffixBytes = 4;

bool is_reserved_name_char(char c) {
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool has_allowed_suffix(std::string_view text) {
  const std::string lowered = platform::lowercase_full(text);
  if (lowered.size() < kShortestSuffixBytes)
    return false;
  for (const std::string_view suffix : kAllowedFileSuffixes) {
    if (lowered.ends_with(suffix))
      return true;
  }
  return false;
}

std::string mime_type_for_name(std::string_view name) {
  const std::string lowered = platform::lowercase_full(name);
  if (lowered.size() < kShortestSuffixBytes)
    return std::string(kOctetStream);
  for (const MimeEntry& entry : kMimeTypes) {
    if (lowered.ends_with(entry.suffix))
      return std::string(entry.mime_type);
  }
  return std::string(kOctetStream);
}

std::string replace_reserved_name_chars(std::string_view name) {
  // The reserved characters are all ASCII, and in UTF-8 an ASCII byte is always a whole
  // character, so replacing bytes never splits a character of several bytes.
  std::string out(name);
  for (char& c : out) {
    if (is_reserved_name_char(c))
      c = '_';
  }
  return out;
}

std::string sanitize_file_name(std::string_view name) {
  const std::string replaced = replace_reserved_name_chars(name);
  const std::string_view trimmed = platform::trim_white_space(replaced);
  if (trimmed.empty())
    return std::string(kFallbackFileName);
  return std::string(trimmed);
}

}  // namespace zerovo::commands
