/*
 * Checks how a command's JSON arguments are read. parse_arguments takes a top-level "bytes" array
 * of byte values out into compact_bytes and leaves every other member in value. argument_text and
 * argument_bytes take one keyed argument from an InvokeRequest, and each refusal reads "invalid
 * args `key` for command `name`: reason". The error texts are compared whole, so any change to the
 * reader's wording must be matched here.
 */
#include "shell/channel/arguments.hpp"

#include <gtest/gtest.h>

#include "shell/channel/argument_parser.hpp"

namespace zerovo::shell {
namespace {

InvokeRequest json_request(std::string command, std::string text) {
  // The last null pointer is the responder. These requests are only read for their arguments and
  // are never answered.
  return InvokeRequest(std::move(command), JsonPayload{std::move(text)}, nullptr, nullptr, nullptr);
}

TEST(ArgumentParser, KeepsATopLevelByteArrayCompact) {
  // The filename stays a plain member of value, while the array moves to compact_bytes.
  auto parsed = parse_arguments(R"({"filename":"a.wav","bytes":[0,127,255]})");
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(parsed->compact_bytes);
  EXPECT_EQ(*parsed->compact_bytes, (platform::Bytes{0, 127, 255}));
  // Once the array is taken compact, "bytes" is gone from value, so the array is never held in
  // both places.
  EXPECT_FALSE(parsed->value.contains("bytes"));
  EXPECT_EQ(parsed->value["filename"], "a.wav");
}

TEST(ArgumentParser, FallsBackToPlainValuesForAnythingElse) {
  struct Case {
    const char* text;
    const char* bytes_value;  // the "bytes" member as a plain value
  };
  // An array with an element that is not a byte value is kept as that first element alone
  // (an array or object element as an empty one): it is read no further.
  const Case cases[] = {
      {R"({"bytes":[1,256]})", "[256]"},
      {R"({"bytes":[1,-1,300]})", "[-1]"},
      {R"({"bytes":[1,[2]]})", "[[]]"},
      {R"({"bytes":[1,{"a":2},3]})", "[{}]"},
      {R"({"bytes":"abc"})", R"("abc")"},
      {R"({"bytes":[1,2],"bytes":"later"})", R"("later")"},
      {R"({"nested":{"bytes":[1,2]}})", "null"},
  };
  // value("bytes", Json()) yields null when the key is absent. The nested case expects that null,
  // because only a top-level "bytes" key is taken.
  for (const auto& c : cases) {
    auto parsed = parse_arguments(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_FALSE(parsed->compact_bytes) << c.text;
    EXPECT_EQ(to_compact_json(parsed->value.value("bytes", Json())), c.bytes_value) << c.text;
  }
  // This reverses the duplicate case above: the later array wins and is taken compact. So the last
  // of duplicate keys decides in both directions.
  auto later = parse_arguments(R"({"bytes":"x","bytes":[9]})");
  EXPECT_EQ(*later->compact_bytes, platform::Bytes{9});
}

TEST(Arguments, TextWithTheShellsInvalidArgsTexts) {
  struct Case {
    const char* payload;
    const char* expected_error;
  };
  // An array payload reads as a missing key, just like an empty object. Keys match
  // case-sensitively, so "Path" does not supply "path".
  const Case cases[] = {
      {"{}",
       "invalid args `path` for command `read_local_file_for_upload`: command "
       "read_local_file_for_upload missing required key path"},
      {"[1]",
       "invalid args `path` for command `read_local_file_for_upload`: command "
       "read_local_file_for_upload missing required key path"},
      {R"({"path":5})",
       "invalid args `path` for command `read_local_file_for_upload`: invalid type: "
       "integer `5`, expected a string"},
      {R"({"path":null})",
       "invalid args `path` for command `read_local_file_for_upload`: invalid "
       "type: null, expected a string"},
      {R"({"Path":"x"})",
       "invalid args `path` for command `read_local_file_for_upload`: command "
       "read_local_file_for_upload missing required key path"},
  };
  for (const auto& c : cases) {
    auto request = json_request("read_local_file_for_upload", c.payload);
    auto text = argument_text(request, "path");
    ASSERT_FALSE(text) << c.payload;
    EXPECT_EQ(text.error(), c.expected_error);
  }
  // The value comes back untrimmed, and members the command does not ask for, such as "app", are
  // ignored.
  auto request = json_request("read_local_file_for_upload", R"({"path":" /a b ","app":1})");
  EXPECT_EQ(*argument_text(request, "path"), " /a b ");
}

TEST(Arguments, RawBodyIsRefusedForKeyedArguments) {
  // A raw byte body has no keys, so a keyed argument is refused with its own reason and is not
  // reported as missing.
  InvokeRequest request("read_local_file_for_upload", RawPayload{{1, 2}}, nullptr, nullptr,
                        nullptr);
  EXPECT_EQ(
      argument_text(request, "path").error(),
      "invalid args `path` for command `read_local_file_for_upload`: command "
      "read_local_file_for_upload expected a value for key path but the IPC call used a bytes "
      "payload");
}

TEST(Arguments, BytesAcceptOnlyByteValues) {
  auto good = json_request("write_download_file", R"({"bytes":[1,2,3]})");
  EXPECT_EQ(*argument_bytes(good, "bytes"), (platform::Bytes{1, 2, 3}));
  auto empty = json_request("write_download_file", R"({"bytes":[]})");
  // An empty array is a valid, empty result, not a missing argument.
  EXPECT_TRUE(argument_bytes(empty, "bytes")->empty());

  struct Case {
    const char* payload;
    const char* reason;
  };
  // Only integers 0 to 255 pass. Floats, strings and out-of-range integers each get their own
  // reason, and a non-array gets "expected a sequence".
  const Case cases[] = {
      {R"({"bytes":[1,256]})", "invalid value: integer `256`, expected u8"},
      {R"({"bytes":[-1]})", "invalid value: integer `-1`, expected u8"},
      {R"({"bytes":[1.5]})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"bytes":["a"]})", R"(invalid type: string "a", expected u8)"},
      {R"({"bytes":"abc"})", R"(invalid type: string "abc", expected a sequence)"},
      {R"({"filename":"a.wav"})", "command write_download_file missing required key bytes"},
  };
  for (const auto& c : cases) {
    auto request = json_request("write_download_file", c.payload);
    auto bytes = argument_bytes(request, "bytes");
    ASSERT_FALSE(bytes) << c.payload;
    EXPECT_EQ(bytes.error(),
              std::string("invalid args `bytes` for command `write_download_file`: ") + c.reason);
  }
}

TEST(Arguments, AMalformedPayloadNamesTheParseError) {
  auto request = json_request("read_local_file_for_upload", R"({"path":)");
  auto text = argument_text(request, "path");
  ASSERT_FALSE(text);
  // A text that does not parse reports the JSON reader's error, including its place.
  EXPECT_NE(text.error().find(" at line 1 column "), std::string::npos) << text.error();
}

// Arguments that do not read at all are refused under the argument whose value holds the place
// where the reading stopped, whichever key the command asks for; under the asked key only when
// that place lies outside every argument's value.
TEST(Arguments, TextThatDoesNotReadNamesTheArgumentThatHoldsTheError) {
  // Arrays nested 200 deep, which the cases below expect to be refused.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    std::string payload;
    std::string named;
  };
  // Each case asks for "path", yet the error names the argument whose value holds the failing
  // place: too deep, a bad literal, an overflowing number, a raw newline in a string, or cut-off
  // text.
  const Case cases[] = {
      {"{\"path\":\"a\",\"entry\":" + deep + "}", "entry"},
      {"{\"entry\":" + deep + ",\"path\":\"a\"}", "entry"},
      {"{\"path\":\"a\", \"entry\" : {\"x\": tru}}", "entry"},
      {"{\"path\":\"a\",\"entry\":tru}", "entry"},
      {"{\"path\":\"a\",\"entry\":1e999}", "entry"},
      {"{\"path\":\"a\",\"entry\":\"x\ny\"}", "entry"},
      {"{\"path\":\"a\",\"entry\":[1,2", "entry"},
      {"{\"bytes\":[1,2,3],\"entry\":" + deep + "}", "entry"},
      {"{\"bytes\":[1,2,tru]}", "bytes"},
      // The place is in no argument's value: the asked key.
      {"{\"path\":\"a\" \"entry\":1}", "path"},
      {"{\"entry\":[1,2]x", "path"},
      {"[1,", "path"},
      {"", "path"},
  };
  for (const Case& c : cases) {
    auto request = json_request("register_offline_download", c.payload);
    auto path = argument_text(request, "path");
    ASSERT_FALSE(path) << c.payload;
    EXPECT_TRUE(path.error().starts_with("invalid args `" + c.named +
                                         "` for command `register_offline_download`: "))
        << c.payload << ": " << path.error();
    // Every such refusal carries the place of the parse error.
    EXPECT_NE(path.error().find(" at line "), std::string::npos) << path.error();
  }
}

}  // namespace
}  // namespace zerovo::shell
