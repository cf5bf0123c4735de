// The JSON forms that the sample-file commands answer with, written straight into text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "commands/list_download_folder_files.hpp"
#include "commands/read_local_file_for_upload.hpp"
#include "shell/channel/argument_parser.hpp"

namespace zerovo::commands {
namespace {

// The encoder writes the payload straight into text: keys in the order filename, bytes, mime_type,
// with no blanks and each byte as a decimal number.
TEST(EncodeLocalFilePayload, CompactWithByteValuesWithoutBlanks) {
  const LocalFilePayload payload{"Kick.WAV", {0, 127, 255}, "audio/wav"};
  EXPECT_EQ(encode_local_file_payload(payload),
            R"({"filename":"Kick.WAV","bytes":[0,127,255],"mime_type":"audio/wav"})");
}

TEST(EncodeLocalFilePayload, EmptyBytesAndAbsentType) {
  // The quote and backslash in the name are escaped, empty bytes give [] and a missing type gives
  // null.
  const LocalFilePayload payload{"a\"b\\c.wav", {}, std::nullopt};
  EXPECT_EQ(encode_local_file_payload(payload),
            R"({"filename":"a\"b\\c.wav","bytes":[],"mime_type":null})");
}

TEST(EncodeLocalFilePayload, EveryByteValueReadsBack) {
  LocalFilePayload payload{"all.wav", {}, "audio/wav"};
  // Builds 768 bytes: every value from 255 down to 0, three times over.
  for (int round = 0; round < 3; ++round) {
    for (int value = 255; value >= 0; --value)
      payload.bytes.push_back(static_cast<uint8_t>(value));
  }
  const std::string text = encode_local_file_payload(payload);
  // No space appears anywhere, so the encoder adds no separators beyond commas and colons.
  EXPECT_EQ(text.find(' '), std::string::npos);
  const auto parsed = nlohmann::json::parse(text);
  ASSERT_TRUE(parsed["bytes"].is_array());
  EXPECT_EQ(parsed["bytes"].get<platform::Bytes>(), payload.bytes);
  // Single bytes of each width end the array cleanly.
  for (uint8_t last : {uint8_t{7}, uint8_t{42}, uint8_t{200}}) {
    // Covers last values of one, two and three digits, so the closing bracket follows each width
    // correctly.
    const LocalFilePayload one{"x.wav", {last}, "audio/wav"};
    EXPECT_EQ(nlohmann::json::parse(encode_local_file_payload(one))["bytes"],
              nlohmann::json::array({last}));
  }
}

TEST(EncodeLocalFilePayload, EveryValueHasItsPlainDecimalText) {
  LocalFilePayload payload{"v.wav", {}, "audio/wav"};
  std::string expected = R"({"filename":"v.wav","bytes":[)";
  // The expected text is built by hand: 0 alone, then ",1", ",2" and so on up to ",255".
  for (int value = 0; value < 256; ++value) {
    payload.bytes.push_back(static_cast<uint8_t>(value));
    expected += (value > 0 ? "," : "") + std::to_string(value);
  }
  expected += R"(],"mime_type":"audio/wav"})";
  EXPECT_EQ(encode_local_file_payload(payload), expected);
}

TEST(EncodeLocalFilePayload, RandomContentRoundTripsThroughTheArgumentsReader) {
  // A fixed seed gives every run the same bytes, so a failure can be reproduced.
  std::mt19937 engine(7);
  for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65},
                      size_t{1000}, size_t{4097}, size_t{100'003}}) {
    LocalFilePayload payload{"r\u00e9.wav", platform::Bytes(size), std::nullopt};
    for (auto& b : payload.bytes)
      b = static_cast<uint8_t>(engine());
    const std::string text = encode_local_file_payload(payload);
    // parse_arguments takes the byte array out into compact_bytes and leaves the other keys in
    // value. That is why value is expected to hold only filename and mime_type.
    auto parsed = shell::parse_arguments(text);
    ASSERT_TRUE(parsed) << size;
    ASSERT_TRUE(parsed->compact_bytes) << size;
    EXPECT_EQ(*parsed->compact_bytes, payload.bytes) << size;
    EXPECT_EQ(parsed->value,
              nlohmann::json({{"filename", payload.filename}, {"mime_type", nullptr}}));
  }
}

TEST(EncodeFolderFile, KeysInRecordOrder) {
  // The second record has a non-ASCII name with zero size and time, which are written as plain 0.
  const std::vector<DownloadFolderFile> files{
      {"kick.wav", "/s/kick.wav", 524'288'001, 1'700'000'000}, {"b\xEF\xBF\xBD.wav", "/s/b", 0, 0}};
  EXPECT_EQ(encode_folder_files(files),
            "[{\"filename\":\"kick.wav\",\"path\":\"/s/kick.wav\",\"size\":524288001,"
            "\"modified_at\":1700000000},{\"filename\":\"b\xEF\xBF\xBD.wav\",\"path\":\"/s/b\","
            "\"size\":0,\"modified_at\":0}]");
  // An empty list encodes as [].
  EXPECT_EQ(encode_folder_files({}), "[]");
}

}  // namespace
}  // namespace zerovo::commands
