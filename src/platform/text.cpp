/*
 * Implements strict UTF-8 decoding and encoding, validation with U+FFFD repair, ASCII and full
 * Unicode lower-casing, and White_Space trimming. decode_utf8_at is the single decoder beneath
 * is_valid_utf8, to_valid_utf8 and trim_white_space. Lower-casing takes an ASCII path when it can;
 * otherwise it repairs the text and hands it to ICU's case map, falling back to ASCII lower-casing
 * whenever ICU fails.
 */
#include "platform/text.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

#include "platform/utf8.hpp"

namespace zerovo::platform {

// The second byte's allowed range depends on the lead, which rejects overlong forms, surrogates
// and values above U+10FFFF. On failure, length counts the bytes of the longest valid prefix and
// is at least 1, so callers always advance.
Utf8Step decode_utf8_at(std::string_view text, size_t offset) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  const size_t available = text.size() - offset;
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return {lead, 1, true};
  size_t length = 0;
  char32_t code_point = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    // E0 needs A0..BF next, which excludes overlong three-byte forms; ED needs 80..9F, which
    // excludes the surrogates D800..DFFF.
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    // F0 needs 90..BF, which excludes overlong four-byte forms; F4 needs 80..8F, which keeps the
    // code point at or below U+10FFFF.
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    // C0, C1, F5..FF and a lone continuation byte 80..BF never start a valid sequence.
    return {0xFFFD, 1, false};
  }
  for (size_t i = 1; i < length; ++i) {
    // A truncated sequence takes the bytes read so far: E2 82 at the end of the text gives length
    // 2.
    if (i >= available)
      return {0xFFFD, i, false};
    const unsigned char next = byte(i);
    const unsigned char lower_bound = i == 1 ? low : 0x80;
    const unsigned char upper_bound = i == 1 ? high : 0xBF;
    // The offending byte is not taken, so it starts the next step: E2 41 gives an invalid step of
    // length 1, then 'A'.
    if (next < lower_bound || next > upper_bound)
      return {0xFFFD, i, false};
    // For E2 82 AC the value grows as 0x2, then 0x82, then 0x20AC.
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {code_point, length, true};
}

// U+20AC becomes E2 82 AC; the caller must pass a Unicode scalar value.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = decode_utf8_at(bytes, i);
    if (!step.valid)
      return false;
    i += step.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  // Valid input is copied in one step, without the per-character loop.
  if (is_valid_utf8(bytes))
    return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = decode_utf8_at(bytes, i);
    if (step.valid) {
      // Each invalid step becomes one U+FFFD, so E2 82 41 becomes U+FFFD followed by 'A'.
      out.append(bytes.substr(i, step.length));
    } else {
      append_utf8(out, 0xFFFD);
    }
    i += step.length;
  }
  return out;
}

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void lowercase_ascii_letters(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
}

// Text with non-ASCII characters, through ICU's case map.
std::string lowercase_unicode(std::string_view text) {
  // Repairing first means ICU only ever sees valid UTF-8.
  const std::string valid = to_valid_utf8(text);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale: full mappings and Final_Sigma, no Turkish, Azeri or Lithuanian rules.
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(
      ucasemap_open("", U_FOLD_CASE_DEFAULT, &status), &ucasemap_close);
  if (U_FAILURE(status))
    return lowercase_ascii(valid);
  // Lower-casing can lengthen text, so the first buffer has half the input's size as headroom plus
  // four bytes. On overflow, ICU reports the length it needs, and the second attempt uses exactly
  // that length.
  std::string out(valid.size() + valid.size() / 2 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t length =
        ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), valid.data(),
                             static_cast<int32_t>(valid.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status))
      return lowercase_ascii(valid);
    out.resize(static_cast<size_t>(length));
    return out;
  }
  // This is reached only when the second attempt overflows as well.
  return lowercase_ascii(valid);
}

}  // namespace

std::string lowercase_full(std::string_view text) {
  std::string out;
  lowercase_full_into(text, out);
  return out;
}

void lowercase_full_into(std::string_view text, std::string& out) {
  // ASCII text has only the simple mappings A-Z to a-z; opening a case map for it would cost
  // far more than the text itself (a library of thousands of names does this per name).
  if (!is_ascii(text)) {
    out = lowercase_unicode(text);
    return;
  }
  out.assign(text);
  lowercase_ascii_letters(out);
}

std::string lowercase_ascii(std::string_view text) {
  std::string out(text);
  lowercase_ascii_letters(out);
  return out;
}

std::string uppercase_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The property comes from ICU, so it covers non-ASCII spaces such as U+00A0 as well as ASCII ones.
bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Step step = decode_utf8_at(text, begin);
    // Trimming stops at the first invalid byte, so invalid bytes are never trimmed.
    if (!step.valid || !is_white_space(step.code_point))
      break;
    begin += step.length;
  }
  size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    size_t start = end - 1;
    // At most three continuation bytes are crossed, the most a four-byte character has, and the
    // walk never goes below begin.
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    const Utf8Step step = decode_utf8_at(text, start);
    // The character must end exactly at end; otherwise the walk landed inside an invalid sequence,
    // and trimming stops there.
    if (!step.valid || start + step.length != end || !is_white_space(step.code_point))
      break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace zerovo::platform
