#pragma once
// The binary form of a page call and of its answer, which carries a top-level "bytes" argument
// or answer member as raw bytes instead of as a JSON array of numbers (about 3.6 characters of
// text per byte, and seconds of JSON work in the page for a large file). The page API chooses it
// on its own; pages see the same arguments, answers and error texts either way.
//
// A call: POST with Content-Type kBytesCallType and the body
//   4 bytes   the length N of the JSON text, unsigned, little-endian
//   4 bytes   the number M of bytes, unsigned, little-endian
//   N bytes   the JSON text (UTF-8) of the arguments object without its "bytes" member
//   M bytes   the byte values of "bytes", in order
// An answer, to a call whose Accept header names kBytesAnswerType: Content-Type kBytesAnswerType,
// the header kAnswerHeader holding the answer's JSON text with null in place of "bytes" (all
// in ASCII: every other character as a \u escape), and the bytes as the body.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zerovo::shell {

inline constexpr std::string_view kBytesCallType = "application/x-zerovo-bytes-call";
inline constexpr std::string_view kBytesAnswerType = "application/x-zerovo-bytes-answer";
inline constexpr std::string_view kBytesPieceType = "application/x-zerovo-bytes-piece";
inline constexpr std::string_view kAnswerHeader = "X-Zerovo-Answer";
inline constexpr size_t kBytesCallPreambleSize = 8;

struct BytesCallPreamble {
  uint32_t text_length = 0;
  uint32_t byte_count = 0;
};

BytesCallPreamble decode_bytes_call_preamble(std::span<const uint8_t, kBytesCallPreambleSize> head);

// The JSON text with every character outside printable ASCII written as a \u escape (UTF-16,
// as JSON has it), so that it can travel in a header. The text must be valid UTF-8, as every
// JSON text that we write is; it only grows, and its JSON value stays the same.
std::string json_text_in_ascii(std::string_view json_text);

}  // namespace zerovo::shell
