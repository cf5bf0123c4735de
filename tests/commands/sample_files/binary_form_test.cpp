// The binary forms of a call and of its answer through the dispatcher: a "bytes" argument sent
// beside the JSON text, and read_local_file_for_upload's bytes answered beside it. Each gives
// what the JSON form gives.

#include <nlohmann/json.hpp>

#include "commands/file_rules.hpp"
#include "commands/handle_invoke.hpp"
#include "sample_files_fixture.hpp"

namespace zerovo::testing {
namespace {

// The fixture's shell and temporary home are reused, so each command here is sent both ways and
// the binary form is checked against the plain JSON form.
class BinaryForm : public SampleFilesTest {
 protected:
  // Every write in these tests lands in the default download folder, so `folder()` is where the
  // written file is looked for and where an absent folder proves nothing was written.
  fs::path folder() const { return home.default_download_folder(); }

  // `others` is the JSON text without the content, and `bytes` rides beside it in the payload.
  // `binary_answers=true` lets the reply carry bytes outside its JSON text.
  shell::CommandReply call_binary(std::string command, std::string others, platform::Bytes bytes) {
    auto reply = shell.call_payload(&commands::handle_invoke, std::move(command),
                                    shell::JsonPayload{std::move(others), std::move(bytes)},
                                    /*binary_answers=*/true);
    // A missing answer is reported here, and a default reply is returned so the caller's checks
    // still run and fail instead of dereferencing nothing.
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(shell::CommandReply{});
  }
};

// Renders bytes as a JSON array of numbers, for example {0,127,255} as "[0,127,255]". It builds
// the JSON form's "bytes" member and labels each traced case.
std::string byte_array_json(const std::vector<uint8_t>& bytes) {
  return nlohmann::json(bytes).dump();
}

TEST_F(BinaryForm, WritesWhatTheJsonFormWrites) {
  // The cases are empty content, a single byte, and runs that touch 0, 127 and 255.
  const std::vector<std::vector<uint8_t>> contents{{}, {7}, {0, 127, 255}, {255, 0, 1, 2}};
  for (const auto& content : contents) {
    SCOPED_TRACE(byte_array_json(content));
    const auto json_reply = call("write_download_file", R"({"filename":"kick.wav","bytes":)" +
                                                            byte_array_json(content) + "}");
    const auto json_written = read_bytes(folder() / "kick.wav");
    // The JSON form's file is removed before the binary write, so the read after it can only see
    // what the binary form wrote.
    fs::remove(folder() / "kick.wav");
    const auto binary_reply = call_binary("write_download_file", R"({"filename":"kick.wav"})",
                                          platform::Bytes(content.begin(), content.end()));
    EXPECT_TRUE(binary_reply.ok) << binary_reply.json_text;
    EXPECT_EQ(binary_reply.json_text, json_reply.json_text);
    EXPECT_EQ(read_bytes(folder() / "kick.wav"), json_written);
    EXPECT_EQ(json_written, content);
  }
}

TEST_F(BinaryForm, ArgumentErrorsAreTheJsonFormsOwn) {
  struct Case {
    std::string others;
    std::string json;
  };
  // Each case pairs the binary call's other arguments with the JSON form holding the same members
  // plus "bytes":[1]. The "[]" case is not an object in either form.
  const std::vector<Case> cases{
      {"{}", R"({"bytes":[1]})"},
      {R"({"filename":7})", R"({"filename":7,"bytes":[1]})"},
      {R"({"filename":null})", R"({"filename":null,"bytes":[1]})"},
      {"[]", "[]"},
      {R"({"filename":"kick.txt"})", R"({"filename":"kick.txt","bytes":[1]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.others);
    const auto expected = call("write_download_file", c.json);
    const auto got = call_binary("write_download_file", c.others, {1});
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.json_text, expected.json_text);
  }
  // Neither form created the download folder for any refused call.
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(BinaryForm, TheSentBytesWinOverABytesMemberInTheText) {
  // The text also carries "bytes":[9,9]; the file must hold the three bytes sent beside it.
  const auto reply =
      call_binary("write_download_file", R"({"filename":"kick.wav","bytes":[9,9]})", {1, 2, 3});
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(read_bytes(folder() / "kick.wav"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(BinaryForm, ContentOverTheSizeLimitIsRefusedAsTooLarge) {
  // One byte past `kMaxFileBytes`, all zeros, so only the size can be refused.
  const auto reply = call_binary("write_download_file", R"({"filename":"kick.wav"})",
                                 platform::Bytes(commands::kMaxFileBytes + 1));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json("File too large"));
  EXPECT_FALSE(fs::exists(folder() / "kick.wav"));
}

TEST_F(BinaryForm, ReadAnswersTheBytesBesideTheTextWhenTheCallerTakesThem) {
  make_file(home.music() / "Kick.WAV", std::vector<uint8_t>{0, 127, 255});
  const std::string args = path_arguments((home.music() / "Kick.WAV").string());
  // With binary answers taken, the text keeps "bytes" as null and the content moves to
  // `reply.bytes`. The plain call below puts the array in the text and leaves `bytes` empty.
  const auto binary = shell.call_payload(&commands::handle_invoke, "read_local_file_for_upload",
                                         shell::JsonPayload{args}, /*binary_answers=*/true);
  ASSERT_TRUE(binary && binary->ok) << (binary ? binary->json_text : "no answer");
  EXPECT_EQ(binary->json_text, R"({"filename":"Kick.WAV","bytes":null,"mime_type":"audio/wav"})");
  EXPECT_EQ(binary->bytes, (platform::Bytes{0, 127, 255}));

  const auto plain = call("read_local_file_for_upload", args);
  ASSERT_TRUE(plain.ok);
  EXPECT_FALSE(plain.bytes.has_value());
  EXPECT_EQ(plain.json_text,
            R"({"filename":"Kick.WAV","bytes":[0,127,255],"mime_type":"audio/wav"})");
}

TEST_F(BinaryForm, ReadErrorsAreTextsEitherWay) {
  // The cases are a blank path, a missing path, and a file that does not exist.
  const std::vector<std::string> cases{R"({"path":"   "})", "{}",
                                       path_arguments((home.music() / "none.wav").string())};
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const auto binary = shell.call_payload(&commands::handle_invoke, "read_local_file_for_upload",
                                           shell::JsonPayload{args}, /*binary_answers=*/true);
    ASSERT_TRUE(binary.has_value());
    EXPECT_FALSE(binary->ok);
    // An error answer carries no side bytes, even when the caller takes them.
    EXPECT_FALSE(binary->bytes.has_value());
    EXPECT_EQ(binary->json_text, call("read_local_file_for_upload", args).json_text);
  }
}

}  // namespace
}  // namespace zerovo::testing
