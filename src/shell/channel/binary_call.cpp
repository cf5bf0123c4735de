#include "shell/channel/binary_call.hpp"

namespace zerovo::shell {
namespace {

uint32_t little_endian_u32(std::span<const uint8_t> four) {
  // Lowest byte first: the bytes 01 02 00 00 give 0x0201, which is 513.
  return static_cast<uint32_t>(four[0]) | static_cast<uint32_t>(four[1]) << 8 |
         static_cast<uint32_t>(four[2]) << 16 | static_cast<uint32_t>(four[3]) << 24;
}

void append_unit_escape(std::string& out, uint32_t unit) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out.push_back(kHex[(unit >> shift) & 0xF]);
}

}  // namespace

BytesCallPreamble decode_bytes_call_preamble(
    std::span<const uint8_t, kBytesCallPreambleSize> head) {
  return BytesCallPreamble{.text_length = little_endian_u32(head.subspan(0, 4)),
                           .byte_count = little_endian_u32(head.subspan(4, 4))};
}

std::string json_text_in_ascii(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size());
  for (size_t i = 0; i < json_text.size();) {
    const auto lead = static_cast<uint8_t>(json_text[i]);
    if (lead >= 0x20 && lead < 0x7F) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Outside ASCII only inside strings; control characters are escaped there already, but
    // DEL is not.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    // The bound on i + k keeps the read inside the text when a sequence runs past its end.
    for (size_t k = 1; k < length && i + k < json_text.size(); ++k)
      code = code << 6 | (static_cast<uint8_t>(json_text[i + k]) & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      append_unit_escape(out, 0xD800 + (code >> 10));
      append_unit_escape(out, 0xDC00 + (code & 0x3FF));
    } else {
      append_unit_escape(out, code);
    }
    i += length;
  }
  return out;
}

}  // namespace zerovo::shell
