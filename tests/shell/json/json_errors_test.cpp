/*
 * Pins the reader's error wording: how each kind of JSON value is named, the four message forms
 * built on those names, and where parse errors are placed by line and column. It also checks how
 * repeated keys and key order come out in compact output, and which escapes are used when writing
 * strings. Each test compares whole strings, so any change in wording fails a case.
 */
#include "shell/json/json_errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace zerovo::shell {
namespace {

struct Description {
  const char* json;
  const char* expected;
};

TEST(JsonErrors, DescribeEachKindOfValueAsTheReaderNamesIt) {
  // Floating point values always show a fraction or an exponent, so 120.0 stays 120.0 and 1e300 is
  // written 1e+300. Strings are shown quoted, with their JSON escapes.
  const Description cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"120", "integer `120`"},
      {"-2147483649", "integer `-2147483649`"},
      {"120.0", "floating point `120.0`"},
      {"120.5", "floating point `120.5`"},
      {"1e300", "floating point `1e+300`"},
      {R"("a\"b\\c\n")", R"(string "a\"b\\c\n")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) {
    // The parse result is dereferenced unchecked, so every case text must itself be valid JSON.
    EXPECT_EQ(describe_json_value(*parse_json(c.json)), c.expected) << c.json;
  }
}

TEST(JsonErrors, ComposeTheFourForms) {
  EXPECT_EQ(invalid_type_text(Json("x"), "a sequence"),
            R"(invalid type: string "x", expected a sequence)");
  // 2147483648 is one past the largest 32-bit signed integer, so it is an invalid value for i32
  // rather than an invalid type.
  EXPECT_EQ(invalid_value_text(Json(2147483648LL), kExpectI32),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(invalid_length_text(3, "struct OfflineDownloadEntry with 10 elements"),
            "invalid length 3, expected struct OfflineDownloadEntry with 10 elements");
  EXPECT_EQ(missing_field_text("asset_id"), "missing field `asset_id`");
}

TEST(JsonText, ParseErrorsCarryLineAndColumn) {
  auto parsed = parse_json("{\n  \"a\": ,\n}");
  ASSERT_FALSE(parsed);
  // The stray comma sits on the second line of the text.
  EXPECT_EQ(parsed.error().line, 2u);
  const std::string text = json_error_text(parsed.error());
  EXPECT_NE(text.find(" at line 2 column "), std::string::npos) << text;
  // An error with no place renders as its message alone, without an " at line" suffix.
  EXPECT_EQ(json_error_text(JsonError{"missing field `title`"}), "missing field `title`");
}

// Lines and columns count bytes the way the reader does: the column of the byte where reading
// stopped, and a raw line break that stops the reading (inside a string, a number or a word)
// starts the next line, at column 0. The end of the text is one byte past its last.
TEST(JsonText, ParseErrorsArePlacedAtTheByteWhereReadingStopped) {
  struct Case {
    std::string_view text;
    std::string_view place;
  };
  // For "[1," the text ends after three bytes, so the end is column 4. In "{\"é\": x}" the é takes
  // two bytes, which puts x at column 8.
  const Case cases[] = {
      {"", "at line 1 column 1"},
      {"[1,", "at line 1 column 4"},
      {"[1 2]", "at line 1 column 4"},
      {"{\"a\" 1}", "at line 1 column 6"},
      {"tru", "at line 1 column 4"},
      {"[tru]", "at line 1 column 5"},
      {"[1,\n\n  x]", "at line 3 column 3"},
      {"[1\n", "at line 2 column 1"},
      {"1\n2", "at line 2 column 1"},
      {"\"a\nb\"", "at line 2 column 0"},
      {"[\"ok\",\n \"a\nb\"]", "at line 3 column 0"},
      {"1e\n", "at line 2 column 0"},
      {"{\"\xC3\xA9\": x}", "at line 1 column 8"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed) << c.text;
    const std::string text = json_error_text(parsed.error());
    EXPECT_TRUE(text.ends_with(c.place)) << c.text << ": " << text;
    // The JSON library's own exception tag and its "parse error at" phrasing must never reach the
    // message.
    EXPECT_FALSE(text.starts_with("[json.exception")) << text;
    EXPECT_EQ(text.find("parse error at"), std::string::npos) << text;
  }
}

TEST(JsonText, KeepsTheLastOfARepeatedKeyAndOrdersKeysByBytes) {
  auto parsed = parse_json(R"({"title":"a","b":1,"title":"second","B":2})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["title"], "second");
  // Keys sort by their bytes, so uppercase B comes before lowercase b.
  EXPECT_EQ(to_compact_json(*parsed), R"({"B":2,"b":1,"title":"second"})");
}

TEST(JsonText, WritesStringsWithStandardEscapes) {
  std::string out;
  append_json_string(out, "C:\\Samples\t\"x\"\x01\xC3\xA9\xFF");
  EXPECT_EQ(out, "\"C:\\\\Samples\\t\\\"x\\\"\\u0001\xC3\xA9\xEF\xBF\xBD\"");
}

TEST(JsonText, WritesEscapesAtEitherEndAndSideBySide) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"\"starts", R"("\"starts")"},
      {"ends\\", R"("ends\\")"},
      {"\n\r\b\f\t", R"("\n\r\b\f\t")"},
      {"a\x1F\x7F"s + "\0b"s, "\"a\\u001f\x7F\\u0000b\""},
      {"\\\"\\", R"("\\\"\\")"},
  };
  for (const auto& [text, expected] : cases) {
    // Appending after existing text shows that the writer leaves what is already in out untouched.
    std::string out = "kept,";
    append_json_string(out, text);
    EXPECT_EQ(out, "kept," + expected) << text;
  }
}

}  // namespace
}  // namespace zerovo::shell
