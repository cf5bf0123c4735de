// The fast reading of a "bytes" array straight from its text, against the JSON reader that takes
// the text value by value: the same bytes, or the same error text, for every input.

#include "shell/json/byte_array_text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/channel/argument_parser.hpp"
#include "shell/channel/arguments.hpp"

namespace zerovo::shell {
namespace {

using Bytes = std::vector<uint8_t>;

// Both readers agree: the same value and bytes, or the same error text.
void expect_same_as_exact_reader(const std::string& text) {
  // parse_arguments takes the fast path for the bytes array, and parse_arguments_exactly reads
  // value by value. Every difference between them counts as a failure.
  const auto fast = parse_arguments(text);
  const auto exact = parse_arguments_exactly(text);
  ASSERT_EQ(fast.has_value(), exact.has_value()) << text;
  if (!fast) {
    // On failure only the worded error texts are compared.
    EXPECT_EQ(json_error_text(fast.error()), json_error_text(exact.error())) << text;
    return;
  }
  EXPECT_EQ(fast->value, exact->value) << text;
  EXPECT_EQ(fast->compact_bytes, exact->compact_bytes) << text;
}

// Renders a request's bytes as "n;" for each byte, or as "error: " plus the refusal, so both
// outcomes compare as strings.
std::string bytes_of(const std::string& text) {
  InvokeRequest request("write_download_file", JsonPayload{text}, nullptr, nullptr, nullptr);
  auto bytes = argument_bytes(request, "bytes");
  if (!bytes)
    return "error: " + bytes.error();
  std::string out;
  for (uint8_t b : *bytes)
    out += std::to_string(b) + ";";
  return out;
}

TEST(ByteArrayText, DecodesPlainArraysAndDeclinesEverythingElse) {
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;  // nothing: the fast reading declines
  };
  // Only an array of decimal integers 0 to 255 passes, with commas and JSON whitespace between
  // them. Leading zeros, a sign (even -0), fractions, exponents, other element types, stray
  // commas, a missing comma and an unclosed array are all declined.
  const Case cases[] = {
      {"[]", Bytes{}},
      {"[ ]", Bytes{}},
      {"[\n\t\r ]", Bytes{}},
      {"[0]", Bytes{0}},
      {"[0,255,7,10,99,100,199,200,249,250]", Bytes{0, 255, 7, 10, 99, 100, 199, 200, 249, 250}},
      {"[ 1 , 2 ,3 ]", Bytes{1, 2, 3}},
      {"[\n  1,\n  2\n]", Bytes{1, 2}},
      {"[256]", std::nullopt},
      {"[999]", std::nullopt},
      {"[1000]", std::nullopt},
      {"[0255]", std::nullopt},
      {"[-0]", std::nullopt},
      {"[-1]", std::nullopt},
      {"[01]", std::nullopt},
      {"[00]", std::nullopt},
      {"[1.5]", std::nullopt},
      {"[1.0]", std::nullopt},
      {"[1e0]", std::nullopt},
      {"[1E2]", std::nullopt},
      {"[\"x\"]", std::nullopt},
      {"[null]", std::nullopt},
      {"[true]", std::nullopt},
      {"[[1]]", std::nullopt},
      {"[{}]", std::nullopt},
      {"[1,]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[1,,2]", std::nullopt},
      {"[1 2]", std::nullopt},
      {"[1", std::nullopt},
      {"[1,2", std::nullopt},
      {"[", std::nullopt},
  };
  for (const auto& c : cases) {
    Bytes out;
    const std::string text = c.text;
    // Reading starts at offset 0 and returns the position just past the closing bracket.
    const auto end = decode_byte_array_text(text, 0, out);
    ASSERT_EQ(end.has_value(), c.bytes.has_value()) << text;
    if (end) {
      // The whole text is consumed, so the returned end equals the text's size.
      EXPECT_EQ(*end, text.size()) << text;
      EXPECT_EQ(out, *c.bytes) << text;
    }
  }
}

TEST(ByteArrayText, AnythingUnexpectedDeepInALongArrayIsDeclined) {
  // Long enough for the 64-character blocks; the odd element at every place of a block.
  std::string head = "[";
  // i % 256 keeps every filler element a valid byte, so only the inserted odd element can cause a
  // decline.
  for (int i = 0; i < 300; ++i)
    head += std::to_string(i % 256) + ",";
  // "" makes an empty element (",,"), and "2 3" drops a comma between two numbers.
  for (const char* odd : {"256", "-1", "01", "1.5", "1e2", "\"a\"", "", "2 3", "0255"}) {
    // Stepping by 17 lands the odd element at varying places. Only cuts right after a comma or the
    // opening bracket are kept, so the odd text stands as an element of its own.
    for (size_t cut = 1; cut < head.size(); cut += 17) {
      if (head[cut - 1] != ',' && head[cut - 1] != '[')
        continue;
      // With cut 1 this gives "[" + odd + ",0,1,2,...,43,9]", closed by a final valid element.
      const std::string text = head.substr(0, cut) + odd + "," + head.substr(cut) + "9]";
      Bytes out;
      EXPECT_FALSE(decode_byte_array_text(text, 0, out)) << odd << " at " << cut;
    }
  }
}

TEST(ByteArrayText, RandomArraysInEveryLayoutReadBack) {
  // A fixed seed makes a failing round repeat on every run.
  std::mt19937 engine(20240611);
  // Three empty entries mean most gaps get no whitespace at all.
  const char* spaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
  for (int round = 0; round < 200; ++round) {
    const size_t count = std::uniform_int_distribution<size_t>(0, 700)(engine);
    const bool spaced = round % 3 == 0;
    Bytes bytes(count);
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) {
      // Each byte is the low eight bits of the engine's output.
      bytes[i] = static_cast<uint8_t>(engine());
      if (spaced)
        text += spaces[engine() % 7];
      text += std::to_string(bytes[i]);
      if (spaced)
        text += spaces[engine() % 7];
      if (i + 1 < count)
        text += ',';
    }
    text += "]";
    const std::string whole = "{\"filename\":\"r.wav\",\"bytes\":" + text + "}";
    Bytes out;
    // The bare array is read first, then the same array inside a whole object through the request
    // reader.
    ASSERT_EQ(decode_byte_array_text(text, 0, out), text.size()) << text;
    EXPECT_EQ(out, bytes);
    auto parsed = parse_arguments(whole);
    ASSERT_TRUE(parsed && parsed->compact_bytes);
    EXPECT_EQ(*parsed->compact_bytes, bytes);
    // Only the filename remains in value, because the array went to compact_bytes.
    EXPECT_EQ(parsed->value, Json({{"filename", "r.wav"}}));
  }
}

TEST(ArgumentsFastPath, AgreesWithTheExactReaderOnEveryShape) {
  const char* texts[] = {
      R"({"bytes":[1,2,3]})",
      R"({"bytes":[]})",
      R"({ "bytes" : [ 0 , 255 ] } )",
      "{\n\"filename\": \"a.wav\",\n\"bytes\": [\n1,\n2\n]\n}\n",
      R"({"filename":"a.wav","bytes":[0,255,256]})",
      R"({"bytes":[-0]})",
      R"({"bytes":[-1]})",
      R"({"bytes":[01]})",
      R"({"bytes":[1.5]})",
      R"({"bytes":[1e0]})",
      R"({"bytes":["x"]})",
      R"({"bytes":[null]})",
      R"({"bytes":[[1]]})",
      R"({"bytes":"abc"})",
      R"({"nested":{"bytes":[1,2]},"bytes":[3]})",
      R"({"nested":{"bytes":[1,2]}})",
      R"({"bytes":[1,2],"bytes":[3]})",
      R"({"bytes":[1,2],"bytes":"later"})",
      R"({"bytes":"x","bytes":[9]})",
      R"({"\u0062ytes":[1],"bytes":[2]})",
      R"({"bytes":[5],"\u0062ytes":[6]})",
      R"({"bytes":[5],"\u0062ytes":"x"})",
      R"({"filename":"a\u00e9\"b\\.wav","bytes":[1]})",
      R"({"bytes":[1],"filename":"x\ud83d\ude00.wav"})",
      R"({"x":"\"bytes\":[1]","bytes":[7]})",
      R"({"list":[{"bytes":[1]},"]"],"bytes":[8]})",
      R"({"bytes":[1,2)",
      R"({"bytes":[1,2])",
      R"({"filename":"a.wav","bytes":[1,2])",
      R"({"bytes":[1]}x)",
      R"({"bytes":[1]}})",
      R"({"bytes":[1]}{})",
      "{\"filename\":\"a\x01\",\"bytes\":[1]}",
      R"({"filename":tru,"bytes":[1]})",
      R"({"a":[1,2}],"bytes":[1]})",
      R"({"a" 1,"bytes":[1]})",
      R"({"bytes":[1,2]/*c*/})",
      R"({"bytes":[1] "x":1})",
      R"({,"bytes":[1]})",
      R"([1,2])",
      "",
      "{}",
      "  ",
  };
  for (const char* text : texts)
    expect_same_as_exact_reader(text);
}

TEST(ArgumentsFastPath, BytesAndErrorTextsThroughTheRequest) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::string prefix = "error: invalid args `bytes` for command `write_download_file`: ";
  const Case cases[] = {
      {R"({"filename":"a.wav","bytes":[0,127,255]})", "0;127;255;"},
      {R"({"bytes":[0,127,255],"filename":"a.wav"})", "0;127;255;"},
      {R"({"bytes":[ 1 ,	2 ]})", "1;2;"},
      {R"({"bytes":[]})", ""},
      {R"({"bytes":[1,256]})", "invalid value: integer `256`, expected u8"},
      {R"({"bytes":[-0]})", "invalid value: integer `0`, expected u8"},
      {R"({"bytes":[-1]})", "invalid value: integer `-1`, expected u8"},
      {R"({"bytes":[1.5]})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"bytes":[1e0]})", "invalid type: floating point `1.0`, expected u8"},
      {R"({"bytes":["x"]})", R"(invalid type: string "x", expected u8)"},
      {R"({"bytes":[1],"bytes":"later"})", R"(invalid type: string "later", expected a sequence)"},
      {R"({"bytes":"x","bytes":[9]})", "9;"},
      {R"({"nested":{"bytes":[1]}})", "command write_download_file missing required key bytes"},
  };
  for (const auto& c : cases) {
    const std::string expected = std::string(c.expected);
    // Expected texts starting with "invalid" or "command" are refusals and get the argument
    // prefix. Anything else is a byte listing.
    const bool is_error = expected.starts_with("invalid") || expected.starts_with("command");
    EXPECT_EQ(bytes_of(c.text), is_error ? prefix + expected : expected) << c.text;
  }
  // Malformed text: the parse error with its place, as the JSON reader words it.
  for (const char* text : {R"({"bytes":[01]})", R"({"bytes":[1,2)", R"({"bytes":[1]}x)"}) {
    const std::string answer = bytes_of(text);
    EXPECT_TRUE(answer.starts_with("error: ")) << text;
    EXPECT_NE(answer.find(" at line 1 column "), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace zerovo::shell
