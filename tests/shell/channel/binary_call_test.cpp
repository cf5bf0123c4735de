// The pieces of the binary call and answer forms that need no display.

#include "shell/channel/binary_call.hpp"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

namespace zerovo::shell {
namespace {

// The eight bytes are read as two 32-bit little-endian lengths. 10 00 00 00 gives 16, and 01 02 03
// F4 gives 0xF4030201.
TEST(BinaryCall, PreambleHoldsTwoLittleEndianLengths) {
  const std::array<uint8_t, 8> head{0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0xF4};
  const BytesCallPreamble preamble = decode_bytes_call_preamble(head);
  EXPECT_EQ(preamble.text_length, 16u);
  EXPECT_EQ(preamble.byte_count, 0xF4030201u);
}

TEST(BinaryCall, AnswerTextInAsciiKeepsItsValue) {
  struct Case {
    std::string text;
    std::string ascii;
  };
  const std::vector<Case> cases{
      {R"({"filename":"kick.wav","bytes":null})", R"({"filename":"kick.wav","bytes":null})"},
      {"{\"filename\":\"caf\xC3\xA9.wav\"}", R"({"filename":"caf\u00e9.wav"})"},
      {"[\"\xE2\x80\x94\",\"\xF0\x9F\x98\x80\"]", R"(["\u2014","\ud83d\ude00"])"},
      {"[\"a\x7F\"]", R"(["a\u007f"])"},
      {R"(["\"\\\n"])", R"(["\"\\\n"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string ascii = json_text_in_ascii(c.text);
    EXPECT_EQ(ascii, c.ascii);
    // The rewritten text must parse to the same value as the original.
    EXPECT_EQ(nlohmann::json::parse(ascii), nlohmann::json::parse(c.text));
  }
}

}  // namespace
}  // namespace zerovo::shell
