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

using platform::Bytes;

// The first element of a JSON array that is not a byte value, as the fast reading keeps it:
// an array or an object as an empty one.
std::optional<Json> first_non_byte(const Json& array) {
  // Stops at the first element that is not an unsigned number of at most 255. For [3, 300, "x"]
  // that is 300, for [-1] it is -1 (not unsigned), and for [1, [2]] it is [], since a nested array
  // or object is reduced to an empty one.
  for (const Json& element : array) {
    if (element.is_number_unsigned() && element.get<uint64_t>() <= 255)
      continue;
    if (element.is_array())
      return Json::array();
    if (element.is_object())
      return Json::object();
    return element;
  }
  // Every element is a byte value, so there is nothing to cut. The caller treats this as a failure
  // whenever the two readings differ.
  return std::nullopt;
}

// Both readers agree: the same value and bytes, or the same error text. A top-level "bytes"
// array with an element that is not a byte value is kept by the fast reading as that element
// alone.
void expect_same_as_exact_reader(const std::string& text) {
  // Both readings run on the same text. Whether they succeed must match before their values or
  // errors are compared.
  const auto fast = parse_arguments(text);
  const auto exact = parse_arguments_exactly(text);
  ASSERT_EQ(fast.has_value(), exact.has_value()) << text;
  if (!fast) {
    // On failure only the rendered error text is compared, so the message and any line and column
    // must match exactly.
    EXPECT_EQ(json_error_text(fast.error()), json_error_text(exact.error())) << text;
    return;
  }
  // A copy, so the rewrite below changes only the expectation and never the exact reader's result.
  Json expected = exact->value;
  // The fast value's bytes stand as null when the key is absent. When they differ from an array in
  // the exact value, the expectation is reduced to the first non-byte element alone. For example,
  // an exact [0,255,256] becomes [256].
  if (expected.is_object() && expected.contains("bytes") && expected["bytes"].is_array() &&
      fast->value.is_object() && fast->value.value("bytes", Json()) != expected["bytes"]) {
    const auto cut = first_non_byte(expected["bytes"]);
    // If every element were a byte value there would be no element to keep, so a difference here
    // fails the case for this text.
    ASSERT_TRUE(cut) << text;
    expected["bytes"] = Json::array({*cut});
  }
  EXPECT_EQ(fast->value, expected) << text;
  // The decoded bytes are compared separately from the JSON value, because a successful fast
  // reading moves them out of the value.
  EXPECT_EQ(fast->compact_bytes, exact->compact_bytes) << text;
}

// Runs the text through a request for write_download_file and renders the result as one string.
// Bytes appear as decimals each followed by a semicolon, so [0,127,255] gives "0;127;255;". An
// error appears as "error: " plus its text.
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
  // Only plain decimal integers from 0 to 255 are decoded: no sign, leading zero, fraction or
  // exponent. A trailing, leading or doubled comma, a missing comma or an unclosed bracket is
  // declined too, leaving the text to the exact reader.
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
    // Decoding starts at offset 0. A success returns the offset just past the closing bracket and
    // fills out, while a decline returns nothing.
    const auto end = decode_byte_array_text(text, 0, out);
    ASSERT_EQ(end.has_value(), c.bytes.has_value()) << text;
    if (end) {
      // Each accepted case is a whole array, so the returned end must be the full length of the
      // text.
      EXPECT_EQ(*end, text.size()) << text;
      EXPECT_EQ(out, *c.bytes) << text;
    }
  }
}

TEST(ByteArrayText, AnythingUnexpectedDeepInALongArrayIsDeclined) {
  // Long enough for the 64-character blocks; the odd element at every place of a block.
  std::string head = "[";
  // 300 elements of one to three digits reach well past several 64-character blocks. Taking i %
  // 256 keeps every element a valid byte.
  for (int i = 0; i < 300; ++i)
    head += std::to_string(i % 256) + ",";
  // The empty element makes a doubled comma and "2 3" a missing comma, so malformed separators are
  // also placed deep in the array.
  for (const char* odd : {"256", "-1", "01", "1.5", "1e2", "\"a\"", "", "2 3", "0255"}) {
    // A step of 17, which shares no factor with 64, moves the insertion to different offsets
    // within the blocks.
    for (size_t cut = 1; cut < head.size(); cut += 17) {
      // Only a cut just after a comma or the opening bracket inserts a whole element. A cut inside
      // a number would split it instead.
      if (head[cut - 1] != ',' && head[cut - 1] != '[')
        continue;
      // The odd element is followed by a comma and the rest of the head, and "9]" closes off the
      // head's trailing comma. With cut 1 and "256" this gives "[256,0,1,...,43,9]", whose only
      // fault is the odd element.
      const std::string text = head.substr(0, cut) + odd + "," + head.substr(cut) + "9]";
      Bytes out;
      EXPECT_FALSE(decode_byte_array_text(text, 0, out)) << odd << " at " << cut;
    }
  }
}

TEST(ByteArrayText, RandomArraysInEveryLayoutReadBack) {
  // A fixed seed makes every round repeatable, so a failing text can be reproduced.
  std::mt19937 engine(20240611);
  // Empty strings fill three of the seven slots, so spaced arrays still often have tokens with
  // nothing between them.
  const char* spaces[] = {"", "", "", " ", "\n", "\t", "\r\n  "};
  for (int round = 0; round < 200; ++round) {
    // Counts from 0 to 700 include the empty array as well as lengths that span many 64-character
    // blocks.
    const size_t count = std::uniform_int_distribution<size_t>(0, 700)(engine);
    const bool spaced = round % 3 == 0;
    Bytes bytes(count);
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) {
      // The cast keeps the low 8 bits of each draw, so any value from 0 to 255 can occur.
      bytes[i] = static_cast<uint8_t>(engine());
      if (spaced)
        text += spaces[engine() % 7];
      text += std::to_string(bytes[i]);
      if (spaced)
        text += spaces[engine() % 7];
      // No comma follows the last element, since the decoder declines a trailing comma.
      if (i + 1 < count)
        text += ',';
    }
    text += "]";
    const std::string whole = "{\"filename\":\"r.wav\",\"bytes\":" + text + "}";
    Bytes out;
    ASSERT_EQ(decode_byte_array_text(text, 0, out), text.size()) << text;
    EXPECT_EQ(out, bytes);
    auto parsed = parse_arguments(whole);
    // Through the argument parser the array lands in compact_bytes and leaves the value, which
    // keeps only the filename.
    ASSERT_TRUE(parsed && parsed->compact_bytes);
    EXPECT_EQ(*parsed->compact_bytes, bytes);
    EXPECT_EQ(parsed->value, Json({{"filename", "r.wav"}}));
  }
}

TEST(ArgumentsFastPath, AgreesWithTheExactReaderOnEveryShape) {
  // The shapes put "bytes" where a plain search of the text would meet it without it being the
  // top-level key: nested objects, strings, escaped key spellings and repeated keys, where the
  // last one counts. They also include malformed or trailing text.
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
  // Every argument error is wrapped with the key and the command's name.
  const std::string prefix = "error: invalid args `bytes` for command `write_download_file`: ";
  // Repeated keys follow the last one: a later string turns a valid earlier array into an error,
  // and a later array wins over an earlier string. Note that -0 is reported as integer `0` and 1e0
  // as floating point `1.0`.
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
    // An expected text starting with "invalid" or "command" is an error and gets the prefix. Any
    // other expected text is the rendered bytes.
    const bool is_error = expected.starts_with("invalid") || expected.starts_with("command");
    EXPECT_EQ(bytes_of(c.text), is_error ? prefix + expected : expected) << c.text;
  }
  // Malformed text: the parse error with its place, as the JSON reader words it.
  for (const char* text : {R"({"bytes":[01]})", R"({"bytes":[1,2)", R"({"bytes":[1]}x)"}) {
    const std::string answer = bytes_of(text);
    EXPECT_TRUE(answer.starts_with("error: ")) << text;
    // For these parse errors only the presence of a line and column is checked, not their values.
    EXPECT_NE(answer.find(" at line 1 column "), std::string::npos) << answer;
  }
}

// One element that is not a byte value at the end of a long array: the reader's own text for
// that element (or, for malformed text, its parse error with the place), while the parsed
// arguments keep only that element instead of a JSON value per byte.
TEST(ArgumentsFastPath, ANonByteElementEndingALongArrayIsReportedWithoutAValuePerByte) {
  // Two hundred thousand valid byte elements, with " , " after every seventh, so only the appended
  // last element decides the outcome.
  std::string head = R"({"filename":"long.wav","bytes":[)";
  for (int i = 0; i < 200000; ++i)
    head += std::to_string(i % 256) + (i % 7 == 0 ? " , " : ",");
  struct Case {
    const char* last;
    const char* reason;  // nothing: malformed text, the reader's parse error
  };
  // With several non-byte elements the first one gives the reason, as "256, 7, \"later\"" shows. A
  // malformed element anywhere after it still makes the whole text a parse error, as "256, x"
  // shows.
  const Case cases[] = {
      {"256", "invalid value: integer `256`, expected u8"},
      {"-1", "invalid value: integer `-1`, expected u8"},
      {"-0", "invalid value: integer `0`, expected u8"},
      {"1.0", "invalid type: floating point `1.0`, expected u8"},
      {"1e2", "invalid type: floating point `100.0`, expected u8"},
      {R"("x")", R"(invalid type: string "x", expected u8)"},
      {R"("a,]b")", R"(invalid type: string "a,]b", expected u8)"},
      {"null", "invalid type: null, expected u8"},
      {"true", "invalid type: boolean `true`, expected u8"},
      {"[1,2]", "invalid type: sequence, expected u8"},
      {R"({"a":[1]})", "invalid type: map, expected u8"},
      {"256, 7, \"later\"", "invalid value: integer `256`, expected u8"},
      {"01", nullptr},
      {"1 2", nullptr},
      {"x", nullptr},
      {"256, x", nullptr},
  };
  const std::string prefix = "error: invalid args `bytes` for command `write_download_file`: ";
  for (const Case& c : cases) {
    const std::string text = head + c.last + "]}";
    const auto parsed = parse_arguments(text);
    // For malformed text both readers fail with the same placed parse error, and the command
    // reports that same text under the bytes key.
    if (c.reason == nullptr) {
      ASSERT_FALSE(parsed) << c.last;
      const auto exact = parse_arguments_exactly(text);
      ASSERT_FALSE(exact) << c.last;
      EXPECT_EQ(json_error_text(parsed.error()), json_error_text(exact.error())) << c.last;
      EXPECT_NE(json_error_text(parsed.error()).find(" at line 1 column "), std::string::npos);
      EXPECT_EQ(bytes_of(text), prefix + json_error_text(exact.error())) << c.last;
      continue;
    }
    ASSERT_TRUE(parsed) << c.last;
    // The text reads, but without compact bytes. The bytes value holds a single element, the
    // offending one, rather than one value per byte, while the other keys are read as usual.
    EXPECT_FALSE(parsed->compact_bytes) << c.last;
    EXPECT_EQ(parsed->value["bytes"].size(), 1u) << c.last;
    EXPECT_EQ(parsed->value["filename"], "long.wav");
    EXPECT_EQ(bytes_of(text), prefix + c.reason) << c.last;
  }
}

}  // namespace
}  // namespace zerovo::shell
