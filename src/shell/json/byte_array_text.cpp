#include "shell/json/byte_array_text.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "shell/json/json_scan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A file of hundreds of megabytes arrives as several hundred megabytes of such text, so the
// common case, digits and commas only, is read 64 characters at a time: one pass classifies
// the characters into bit masks, then every comma closes one element whose one to three digits
// are turned into a value without a branch on their number. White space, the closing bracket
// and anything unexpected go through a plain character-by-character step.

namespace zerovo::shell {
namespace {

constexpr size_t kBlock = 64;
// Every element of a block is read as four bytes from its first digit, so a block needs three
// more readable bytes after it.
constexpr size_t kBlockReach = kBlock + 3;

using json_scan::is_digit;
using json_scan::is_space;
using json_scan::skip_space;

// Bit i stands for the character at p + i.
struct BlockMasks {
  uint64_t commas;
  uint64_t others;  // neither a digit nor a comma
};

BlockMasks classify_block(const char* p) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i below_zero = _mm_set1_epi8('0' - 1);
  const __m128i above_nine = _mm_set1_epi8('9' + 1);
  uint64_t commas = 0;
  uint64_t digits = 0;
  for (size_t i = 0; i < kBlock / 16; ++i) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // Bytes above 0x7F compare as negative, so they count as no digit.
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(chars, below_zero), _mm_cmplt_epi8(chars, above_nine));
    commas |= static_cast<uint64_t>(
                  static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, comma))))
              << (16 * i);
    digits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(digit))) << (16 * i);
  }
  return {commas, ~(commas | digits)};
#else
  uint64_t commas = 0;
  uint64_t others = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    commas |= static_cast<uint64_t>(p[i] == ',') << i;
    others |= static_cast<uint64_t>(p[i] != ',' && !is_digit(p[i])) << i;
  }
  return {commas, others};
#endif
}

uint32_t load_four(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = std::byteswap(word);
  return word;  // p[0] in the lowest byte
}

// The number of digits of each byte value as its plain decimal text; 0 for 256 to 1023.
constexpr std::array<uint8_t, 1024> make_plain_lengths() {
  std::array<uint8_t, 1024> lengths{};
  for (size_t value = 0; value < 256; ++value)
    lengths[value] = value >= 100 ? 3 : value >= 10 ? 2 : 1;
  return lengths;
}

constexpr std::array<uint8_t, 1024> kPlainLengths = make_plain_lengths();

// The value of the `count` digits at p, and `mismatch`, which is zero exactly when they form a
// plain byte value: one to three digits, no leading zero, at most 255. p has four readable
// bytes; its first `count` bytes are digits (whatever follows them).
struct Element {
  uint32_t value;
  uint32_t mismatch;
};

inline Element element_value(const char* p, uint32_t count) {
  // Digits become 0 to 9. A byte after the digits may borrow from the bytes above it, which are
  // all cut off below.
  uint32_t word = load_four(p) - 0x30303030u;
  // Right-align the digits so that the last one is in byte 2: one, two or three digits read
  // alike as hundreds, tens and ones.
  word = (word << ((24 - 8 * count) & 31)) & 0x00FFFFFFu;
  const uint32_t value = (word & 0xFF) * 100 + (word >> 8 & 0xFF) * 10 + (word >> 16);
  // The digits are plain exactly when they are as many as those of the value's own text: that
  // refuses a leading zero, a value above 255, and no digits or more than three (whose value,
  // whatever it is, has at most three).
  return {value, kPlainLengths[value & 1023] ^ count};
}

class Decoder {
 public:
  Decoder(std::string_view text, platform::Bytes& out) : text_(text), out_(out) {}

  // From the first character after the opening bracket.
  std::optional<size_t> run(size_t pos) {
    pos = skip_space(text_, pos);
    if (pos < text_.size() && text_[pos] == ']')
      return pos + 1;
    const auto end = read_elements(pos);
    flush();
    return end;
  }

 private:
  enum class Outcome { next, closed, failed };
  struct Step {
    Outcome outcome;
    size_t pos;
  };

  std::optional<size_t> read_elements(size_t pos) {
    for (;;) {
      if (pos + kBlockReach <= text_.size()) {
        const auto advanced = read_block(pos);
        if (!advanced)
          return std::nullopt;
        if (*advanced != pos) {
          pos = *advanced;
          continue;
        }
      }
      const Step step = read_element(pos);
      if (step.outcome == Outcome::failed)
        return std::nullopt;
      pos = step.pos;
      if (step.outcome == Outcome::closed)
        return pos;
    }
  }

  // Values are gathered in a small buffer that stays in the cache and appended to the output
  // in runs.
  void flush() {
    // Within the room reserved up front: the buffer neither moves nor is zero-filled first.
    const size_t filled = out_.size();
    out_.resize(filled + used_);
    std::memcpy(out_.data() + filled, chunk_.data(), used_);
    used_ = 0;
  }

  // Every element of the block at `pos` that a comma ends before the first character that is
  // neither a digit nor a comma. Gives the start of the element after the last such comma
  // (`pos` itself when there is none), or nothing when an element is not a plain byte value.
  std::optional<size_t> read_block(size_t pos) {
    const BlockMasks masks = classify_block(text_.data() + pos);
    const uint64_t before_other =
        masks.others == 0 ? ~uint64_t{0} : (masks.others & -masks.others) - 1;
    uint64_t commas = masks.commas & before_other;
    if (commas == 0)
      return masks.others == 0 ? std::nullopt : std::optional<size_t>(pos);
    if (used_ + kBlock > chunk_.size())
      flush();
    const char* data = text_.data();
    uint8_t* out = chunk_.data() + used_;
    size_t start = pos;
    uint32_t mismatch = 0;
    do {
      const size_t comma = pos + static_cast<size_t>(std::countr_zero(commas));
      commas &= commas - 1;
      const Element element = element_value(data + start, static_cast<uint32_t>(comma - start));
      mismatch |= element.mismatch;
      *out++ = static_cast<uint8_t>(element.value);
      start = comma + 1;
    } while (commas != 0);
    if (mismatch != 0)
      return std::nullopt;
    used_ = static_cast<size_t>(out - chunk_.data());
    return start;
  }

  // One element with the white space around it and the comma or closing bracket after it.
  Step read_element(size_t pos) {
    pos = skip_space(text_, pos);
    const size_t start = pos;
    while (pos < text_.size() && is_digit(text_[pos]) && pos - start < 4)
      ++pos;
    const size_t digits = pos - start;
    if (digits == 0 || digits > 3)
      return {Outcome::failed, pos};
    uint32_t value = 0;
    for (size_t i = start; i < pos; ++i)
      value = value * 10 + static_cast<uint32_t>(text_[i] - '0');
    if (value > 255 || (digits > 1 && text_[start] == '0'))
      return {Outcome::failed, pos};
    if (used_ == chunk_.size())
      flush();
    chunk_[used_++] = static_cast<uint8_t>(value);
    pos = skip_space(text_, pos);
    if (pos >= text_.size())
      return {Outcome::failed, pos};
    if (text_[pos] == ']')
      return {Outcome::closed, pos + 1};
    if (text_[pos] != ',')
      return {Outcome::failed, pos};
    return {Outcome::next, skip_space(text_, pos + 1)};
  }

  std::string_view text_;
  platform::Bytes& out_;
  std::array<uint8_t, 16384> chunk_;
  size_t used_ = 0;
};

}  // namespace

std::optional<size_t> decode_byte_array_text(std::string_view text, size_t open,
                                             platform::Bytes& out) {
  if (open >= text.size() || text[open] != '[')
    return std::nullopt;
  // Every value takes at least one digit and every value after the first a comma, so the rest
  // of the text bounds the count: the buffer is reserved once and never moves. Room that is not
  // filled is never touched, so it costs address space, not memory.
  out.clear();
  out.reserve((text.size() - open) / 2 + 1);
  Decoder decoder(text, out);
  return decoder.run(open + 1);
}

}  // namespace zerovo::shell
