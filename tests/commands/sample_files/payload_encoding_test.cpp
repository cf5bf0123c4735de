// The JSON forms that the sample-file commands answer with, written straight into text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/list_download_folder_files.hpp"
#include "commands/read_local_file_for_upload.hpp"

namespace zerovo::commands {
namespace {

TEST(EncodeLocalFilePayload, CompactWithByteValuesWithoutBlanks) {
  const LocalFilePayload payload{"Kick.WAV", {0, 127, 255}, "audio/wav"};
  EXPECT_EQ(encode_local_file_payload(payload),
            R"({"filename":"Kick.WAV","bytes":[0,127,255],"mime_type":"audio/wav"})");
}

TEST(EncodeLocalFilePayload, EmptyBytesAndAbsentType) {
  const LocalFilePayload payload{"a\"b\\c.wav", {}, std::nullopt};
  EXPECT_EQ(encode_local_file_payload(payload),
            R"({"filename":"a\"b\\c.wav","bytes":[],"mime_type":null})");
}

TEST(EncodeLocalFilePayload, EveryByteValueReadsBack) {
  LocalFilePayload payload{"all.wav", {}, "audio/wav"};
  for (int round = 0; round < 3; ++round) {
    for (int value = 255; value >= 0; --value)
      payload.bytes.push_back(static_cast<uint8_t>(value));
  }
  const std::string text = encode_local_file_payload(payload);
  EXPECT_EQ(text.find(' '), std::string::npos);
  const auto parsed = nlohmann::json::parse(text);
  ASSERT_TRUE(parsed["bytes"].is_array());
  EXPECT_EQ(parsed["bytes"].get<std::vector<uint8_t>>(), payload.bytes);
  // Single bytes of each width end the array cleanly.
  for (uint8_t last : {uint8_t{7}, uint8_t{42}, uint8_t{200}}) {
    const LocalFilePayload one{"x.wav", {last}, "audio/wav"};
    EXPECT_EQ(nlohmann::json::parse(encode_local_file_payload(one))["bytes"],
              nlohmann::json::array({last}));
  }
}

TEST(EncodeFolderFile, KeysInRecordOrder) {
  const std::vector<DownloadFolderFile> files{
      {"kick.wav", "/s/kick.wav", 524'288'001, 1'700'000'000}, {"b\xEF\xBF\xBD.wav", "/s/b", 0, 0}};
  EXPECT_EQ(encode_folder_files(files),
            "[{\"filename\":\"kick.wav\",\"path\":\"/s/kick.wav\",\"size\":524288001,"
            "\"modified_at\":1700000000},{\"filename\":\"b\xEF\xBF\xBD.wav\",\"path\":\"/s/b\","
            "\"size\":0,\"modified_at\":0}]");
  EXPECT_EQ(encode_folder_files({}), "[]");
}

}  // namespace
}  // namespace zerovo::commands
