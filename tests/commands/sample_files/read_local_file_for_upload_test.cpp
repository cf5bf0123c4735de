// read_local_file_for_upload through the dispatcher, on real files in the user's Music folder
// (which the upload guard allows) unless a test says otherwise.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/handle_invoke.hpp"
#include "printable.hpp"
#include "sample_files_fixture.hpp"

namespace zerovo::testing {
namespace {

using nlohmann::json;

// Runs read_local_file_for_upload through the dispatcher; read() wraps a path as {"path":...}.
class ReadLocalFileForUpload : public SampleFilesTest {
 protected:
  fs::path music() const { return home.music(); }

  shell::CommandReply read(std::string_view path) {
    return call("read_local_file_for_upload", path_arguments(path));
  }
};

// The bytes come back as decimal numbers, and the upper-case suffix still maps to audio/wav.
TEST_F(ReadLocalFileForUpload, AnswersNameBytesAndTypeCompactly) {
  make_file(music() / "Kick.WAV", std::vector<uint8_t>{0, 127, 255});
  const auto reply = read((music() / "Kick.WAV").string());
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text,
            R"({"filename":"Kick.WAV","bytes":[0,127,255],"mime_type":"audio/wav"})");
}

TEST_F(ReadLocalFileForUpload, APathWithANulByteIsNotFound) {
  make_file(music() / "kick.wav", "k");
  // The NUL byte splits the text: the part before it names a real file, but the whole path is
  // answered as not found.
  const std::string path = (music() / "kick.wav").string() + std::string(1, '\0') + ".txt";
  const auto reply = read(path);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, json_string("File not found"));
}

TEST_F(ReadLocalFileForUpload, PathIsTrimmedFirst) {
  make_file(music() / "kick.wav", "k");
  // Blanks around the path are trimmed before it is used.
  EXPECT_TRUE(read(" \n" + (music() / "kick.wav").string() + "\t ").ok);
  // The third blank mixes a tab and a newline with a multibyte sequence; trimming is expected to
  // remove all of it and leave an empty path.
  for (const char* blank : {"", "   ", "\t\n\xE3\x80\x80"}) {
    const auto reply = read(blank);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json_text, error_json("Empty path"));
  }
}

TEST_F(ReadLocalFileForUpload, MissingFilesAreNotFoundWhereverTheyAre) {
  fs::create_directories(music());
  // A missing path is reported as not found even outside the allowed folders.
  for (const fs::path& missing : {music() / "gone.wav", outside() / "gone.wav"}) {
    const auto reply = read(missing.string());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json_text, error_json("File not found")) << missing;
  }
}

// An existing folder inside Music is "Not a file", but one outside gets the guard's refusal first.
TEST_F(ReadLocalFileForUpload, FoldersAreNotFilesButTheGuardSpeaksFirst) {
  fs::create_directories(music() / "loops.wav");
  fs::create_directories(outside() / "loops.wav");
  auto reply = read((music() / "loops.wav").string());
  EXPECT_EQ(reply.json_text, error_json("Not a file"));
  reply = read((outside() / "loops.wav").string());
  EXPECT_EQ(reply.json_text,
            error_json("File must be in your user folders (Downloads, Documents, Desktop, etc.)"));
}

TEST_F(ReadLocalFileForUpload, SizeLimitIsTestedBeforeReading) {
  // One byte over the limit is refused from the file's size alone, with no read.
  make_sparse_file(music() / "over.wav", 524'288'001);
  auto reply = read((music() / "over.wav").string());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json("File too large \xE2\x80\x94 maximum 500 MB per file."));

  // Exactly at the limit the file is read and every byte (all zero here) is answered.
  make_sparse_file(music() / "limit.wav", 524'288'000);
  reply = read((music() / "limit.wav").string());
  ASSERT_TRUE(reply.ok) << reply.json_text.substr(0, 200);
  const std::string head = R"({"filename":"limit.wav","bytes":[)";
  const std::string tail = R"(],"mime_type":"audio/wav"})";
  // Each zero byte is written as "0" with commas between values, so 524,288,000 bytes take 2 ×
  // 524,288,000 − 1 characters between head and tail.
  EXPECT_EQ(reply.json_text.size(), head.size() + 524'288'000ull * 2 - 1 + tail.size());
  EXPECT_TRUE(reply.json_text.starts_with(head + "0,0,"));
  EXPECT_TRUE(reply.json_text.ends_with(",0" + tail));
}

// One case of the suffix table: the filename to create, and the mime type expected in the answer.
struct TypeCase {
  std::string name;
  std::string mime_type;  // empty: refused
};

// Gives gtest a readable name for each case, with non-printable bytes escaped by printable().
void PrintTo(const TypeCase& c, std::ostream* out) {
  *out << printable(c.name);
}

class UploadType : public ReadLocalFileForUpload, public ::testing::WithParamInterface<TypeCase> {};

// Only the last suffix counts, matched in any case; a refused suffix gives the type refusal and no
// content.
TEST_P(UploadType, SuffixDecidesAndNamesTheType) {
  make_file(music() / GetParam().name, "x");
  const auto reply = read((music() / GetParam().name).string());
  if (GetParam().mime_type.empty()) {
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json_text, error_json("File type not allowed for upload"));
    return;
  }
  ASSERT_TRUE(reply.ok) << reply.json_text;
  const json answer = json::parse(reply.json_text);
  EXPECT_EQ(answer["filename"], GetParam().name);
  EXPECT_EQ(answer["mime_type"], GetParam().mime_type);
}

// .aif and .wav.txt are refused; .vstpreset, .MIDI, .flac and .zip are answered with their types.
INSTANTIATE_TEST_SUITE_P(Names, UploadType,
                         ::testing::Values(TypeCase{"loop.aif", ""}, TypeCase{"notes.wav.txt", ""},
                                           TypeCase{"bass.vstpreset", "application/octet-stream"},
                                           TypeCase{"beat.MIDI", "audio/midi"},
                                           TypeCase{"song.flac", "audio/flac"},
                                           TypeCase{"pack.zip", "application/zip"}));

TEST_F(ReadLocalFileForUpload, NameThatIsNotUnicodeBecomesFileAndIsRefused) {
  make_file(music() / "bad\xFF.wav", "x");
  // The link's own name ends in .wav, yet the type is refused, so the type is judged on the
  // target's name, which is not valid UTF-8.
  fs::create_symlink(music() / "bad\xFF.wav", music() / "link.wav");
  const auto reply = read((music() / "link.wav").string());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json("File type not allowed for upload"));
}

TEST_F(ReadLocalFileForUpload, AnsweredNameIsCleanedAndTakenFromTheTarget) {
  // The name starts with a blank; the answered name is trimmed, and an empty file gives [].
  make_file(music() / " lead.wav", std::vector<uint8_t>{});
  auto reply = read((music() / " lead.wav").string());
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, R"({"filename":"lead.wav","bytes":[],"mime_type":"audio/wav"})");

  make_file(music() / "target.mp3", "m");
  // The link is named .wav but points at an .mp3; both name and type come from the target.
  fs::create_symlink(music() / "target.mp3", music() / "alias.wav");
  reply = read((music() / "alias.wav").string());
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(json::parse(reply.json_text)["filename"], "target.mp3");
  EXPECT_EQ(json::parse(reply.json_text)["mime_type"], "audio/mpeg");
}

TEST_F(ReadLocalFileForUpload, UnreadableFileGivesTheSystemError) {
  // A superuser could still open a mode-0 file, which would defeat the test.
  if (::geteuid() == 0)
    GTEST_SKIP() << "the superuser reads every file";
  make_file(music() / "locked.wav", "x");
  ::chmod((music() / "locked.wav").c_str(), 0);
  const auto reply = read((music() / "locked.wav").string());
  EXPECT_EQ(reply.json_text, error_json(os_error_text(EACCES)));
}

TEST_F(ReadLocalFileForUpload, AFifoIsNotAFileAndIsNeverWaitedFor) {
  fs::create_directories(music());
  // Opening a FIFO for reading could wait for a writer. The test expects an immediate "Not a file"
  // instead.
  ASSERT_EQ(::mkfifo((music() / "pipe.wav").c_str(), 0600), 0);
  EXPECT_EQ(read((music() / "pipe.wav").string()).json_text, error_json("Not a file"));
}

// Another program swaps the file for a link to a key, or for a FIFO, as fast as it can while
// the page asks for it: the answer is the sample or a refusal, never the key, and every call is
// answered.
TEST_F(ReadLocalFileForUpload, AFileSwappedWhileItIsCheckedIsNeverReadThroughALink) {
  // The key file ends in .wav, so only the link checks, not the type check, can keep it out.
  make_file(home.home() / ".ssh" / "id_ed25519.wav", "SECRET");
  make_file(music() / "kick.wav", "sample");
  const fs::path target = music() / "kick.wav";
  // The answer for the untouched file; every successful read during the race must match it
  // exactly.
  const std::string expected = read(target.string()).json_text;
  ASSERT_EQ(expected, R"({"filename":"kick.wav","bytes":[115,97,109,112,108,101],)"
                      R"("mime_type":"audio/wav"})");

  std::atomic<bool> stop = false;
  // Cycles the spare between a link to the key, a FIFO and a real sample, then renames it over the
  // target, so the target keeps changing kind between calls.
  std::thread swapper([&] {
    const fs::path spare = music() / ".spare";
    for (unsigned round = 0; !stop; ++round) {
      std::error_code ignored;
      // Clears any spare left over when the rename failed, so the next creation does not fail on
      // an existing name.
      fs::remove(spare, ignored);
      switch (round % 3) {
        case 0:
          fs::create_symlink(home.home() / ".ssh" / "id_ed25519.wav", spare, ignored);
          break;
        case 1:
          ::mkfifo(spare.c_str(), 0600);
          break;
        default:
          make_file(spare, "sample");
      }
      fs::rename(spare, target, ignored);
    }
  });
  int answered = 0;
  int samples = 0;
  // Counts the calls that return, so the test also shows that no call hangs on a FIFO.
  for (int call = 0; call < 3000; ++call) {
    const auto reply = read(target.string());
    ++answered;
    if (reply.ok) {
      ++samples;
      // A successful read must be the sample itself, never the key's bytes.
      ASSERT_EQ(reply.json_text, expected) << "call " << call;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(answered, 3000);
  // How many reads land on the real file depends on timing, so the count is printed, not checked.
  std::cout << samples << " of 3000 calls read the sample\n";
}

TEST_F(ReadLocalFileForUpload, ArgumentErrors) {
  // A number for path is refused with the argument error, whatever follows the prefix.
  auto reply = call("read_local_file_for_upload", R"({"path":7})");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json_text.find("invalid args `path` for command `read_local_file_for_upload`: "),
            std::string::npos);
  // Sends a raw bytes payload instead of JSON; the command wants a keyed value and names that
  // mismatch.
  auto raw = shell.call_raw(&zerovo::commands::handle_invoke, "read_local_file_for_upload", {1, 2});
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->json_text,
            error_json("invalid args `path` for command `read_local_file_for_upload`: command "
                       "read_local_file_for_upload expected a value for key path but the IPC "
                       "call used a bytes payload"));
}

}  // namespace
}  // namespace zerovo::testing
