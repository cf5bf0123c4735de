// The limits of the JSON reader: how deep values may nest and how large numbers may be, for
// whole texts and for command arguments on both of their reading paths.

#include <gtest/gtest.h>

#include <string>

#include "shell/channel/argument_parser.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/json/bounded_sax.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::shell {
namespace {

// `depth` arrays, one inside the other, around `inner`.
std::string nested(size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

std::string error_of(std::string_view text) {
  auto parsed = parse_json(text);
  return parsed ? "parsed" : json_error_text(parsed.error());
}

TEST(JsonDepth, ValuesNestedUpToTheBoundRead) {
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth)));
  EXPECT_TRUE(parse_json(nested(kMaxJsonDepth, "1")));
  std::string objects;
  for (size_t i = 0; i < kMaxJsonDepth; ++i)
    objects += "{\"a\":";
  objects += "1" + std::string(kMaxJsonDepth, '}');
  EXPECT_TRUE(parse_json(objects));
}

TEST(JsonDepth, ALevelMoreIsRefusedAtTheBracketThatGoesTooDeep) {
  EXPECT_EQ(kMaxJsonDepth, 128u);
  EXPECT_EQ(error_of(nested(129)), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(error_of(nested(100'000)), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(error_of("{\"k\":" + nested(200)), "recursion limit exceeded at line 1 column 133");
  // Lines and columns count from the start of the bracket's line; brackets inside strings do
  // not nest.
  const std::string text = "{\n  \"[[[{{{\": 1,\n  \"x\": " + nested(128) + "\n}";
  EXPECT_EQ(error_of(text), "recursion limit exceeded at line 3 column 135");
  const std::string escaped = "[\"\\\"[[\"," + nested(127) + "]";
  EXPECT_EQ(error_of(escaped), "parsed");
  // An earlier syntax error is reported first.
  const std::string broken = "[x," + nested(500);
  EXPECT_NE(error_of(broken).find("at line 1 column 2"), std::string::npos) << error_of(broken);
}

TEST(JsonNumbers, AFloatTooLargeIsOutOfRangeAtItsLastCharacter) {
  EXPECT_EQ(error_of("1E400"), "number out of range at line 1 column 5");
  EXPECT_EQ(error_of("{\n  \"a\": -1e999\n}"), "number out of range at line 2 column 13");
  EXPECT_EQ(error_of("[1,\n\n  2.5e+1000 ]"), "number out of range at line 3 column 11");
  // Large but finite numbers still read; integers beyond 64 bits become floating point.
  EXPECT_EQ(error_of("1e308"), "parsed");
  EXPECT_EQ(error_of("18446744073709551616"), "parsed");
}

// Command arguments: the value-by-value reader and the fast reader of a "bytes" array give the
// same error.
TEST(ArgumentLimits, BothReadersRefuseDeepValuesAndHugeNumbers) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"{\"value\":" + nested(200) + "}", "recursion limit exceeded at line 1 column 137"},
      {"{\"bytes\":[1,2,3],\"value\":" + nested(200) + "}",
       "recursion limit exceeded at line 1 column 153"},
      {"{\"value\":" + nested(200) + ",\"bytes\":[1,2,3]}",
       "recursion limit exceeded at line 1 column 137"},
      {"{\"bytes\":[1,2,3],\"payload\":{\"n\":1e400}}", "number out of range at line 1 column 37"},
      // Too deep inside "bytes" itself, where the fast reader stops at the first element that
      // is not a byte value.
      {"{\"bytes\":[1," + nested(200) + "]}", "recursion limit exceeded at line 1 column 139"},
  };
  for (const Case& c : cases) {
    const auto fast = parse_arguments(c.text);
    const auto exact = parse_arguments_exactly(c.text);
    ASSERT_FALSE(fast) << c.text;
    ASSERT_FALSE(exact) << c.text;
    EXPECT_EQ(json_error_text(fast.error()), c.error);
    EXPECT_EQ(json_error_text(exact.error()), c.error);
  }
  const auto fine = parse_arguments("{\"bytes\":[1,2],\"value\":" + nested(127) + "}");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->compact_bytes, (platform::Bytes{1, 2}));
}

TEST(ArgumentLimits, TheCommandSeesTheReadersErrorUnderTheKeyThatDidNotRead) {
  InvokeRequest request("plugin:store|set",
                        JsonPayload{"{\"rid\":1,\"value\":" + nested(1'000'000) + "}"}, nullptr,
                        nullptr, nullptr);
  auto rid = argument_value(request, "rid");
  ASSERT_FALSE(rid);
  EXPECT_EQ(rid.error(),
            "invalid args `value` for command `plugin:store|set`: recursion limit exceeded at "
            "line 1 column 145");
}

}  // namespace
}  // namespace zerovo::shell
