// write_download_file through the dispatcher, on real folders.

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "printable.hpp"
#include "sample_files_fixture.hpp"

namespace zerovo::testing {
namespace {

// Every test drives the command through the dispatcher with call(), so argument parsing, name
// checks and settings reads all run as they do in real use.
class WriteDownloadFile : public SampleFilesTest {
 protected:
  fs::path folder() const { return home.default_download_folder(); }

  // The filename is JSON-quoted, but the bytes are spliced in raw, so a test can send out-of-range
  // or malformed arrays.
  shell::CommandReply write(std::string_view filename, std::string_view bytes_json) {
    return call("write_download_file", "{\"filename\":" + json_string(filename) +
                                           ",\"bytes\":" + std::string(bytes_json) + "}");
  }
};

// The download folder does not exist yet and is created. The reply is the full written path as a
// JSON string, with the name's case unchanged.
TEST_F(WriteDownloadFile, FreshInstallCreatesFolderAndKeepsTheNamesCase) {
  const auto reply = write("Kick.WAV", "[0,127,255]");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, json_string((folder() / "Kick.WAV").string()));
  EXPECT_EQ(read_bytes(folder() / "Kick.WAV"), (std::vector<uint8_t>{0, 127, 255}));
}

TEST_F(WriteDownloadFile, ANameWithANulByteIsRefusedAndNothingIsWritten) {
  // The system would cut the name at the NUL and write "evil.sh" instead.
  const auto reply = write(std::string_view("evil.sh\0.wav", 12), "[35,33]");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, json_string("the path contains a NUL byte"));
  EXPECT_FALSE(fs::exists(folder() / "evil.sh"));
}

struct NameCase {
  std::string sent;
  std::string written;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << printable(c.sent);
}

// Combines the fixture with a parameter, so each NameCase gets a fresh home.
class WrittenName : public WriteDownloadFile, public ::testing::WithParamInterface<NameCase> {};

TEST_P(WrittenName, CleanedNameDirectlyInTheFolder) {
  const auto reply = write(GetParam().sent, "[1]");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, json_string((folder() / GetParam().written).string()));
  EXPECT_TRUE(fs::is_regular_file(folder() / GetParam().written));
  // Exactly one entry: nothing went into a subfolder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

// Separators, ':' and '?' become '_', leading whitespace is dropped, a bare ".wav" is kept, and
// backslashes are replaced so "..\\..\\x.mp3" cannot climb out. A device-like name is written as
// is.
INSTANTIATE_TEST_SUITE_P(Names, WrittenName,
                         ::testing::Values(NameCase{"a/b:c?.wav", "a_b_c_.wav"},
                                           NameCase{" \tkick.wav", "kick.wav"},
                                           NameCase{".wav", ".wav"},
                                           NameCase{"..\\..\\x.mp3", ".._.._x.mp3"},
                                           NameCase{"CON.wav", "CON.wav"}));

TEST_F(WriteDownloadFile, RefusedNamesTouchNothing) {
  // A trailing space, no extension, a non-sample last extension, and an empty name are all refused
  // by type.
  for (const char* name : {"kick.wav ", "ab", "notes.wav.txt", ""}) {
    const auto reply = write(name, "[1,2]");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json_text, error_json("File type not allowed")) << name;
  }
  // The folder setting was never read, so the default was not stored either.
  EXPECT_FALSE(fs::exists(home.settings_file()));
  EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(WriteDownloadFile, ArgumentErrorsComeBeforeAnyStep) {
  // The missing key, the byte value 256 (which does not fit in a byte) and the numeric filename
  // are all rejected during parsing. The unwritten settings file shows this happens before the
  // folder setting is read.
  auto reply = call("write_download_file", R"({"filename":"kick.wav"})");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text,
            error_json("invalid args `bytes` for command `write_download_file`: command "
                       "write_download_file missing required key bytes"));
  reply = write("kick.wav", "[1,256]");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json_text.find("invalid args `bytes` for command `write_download_file`: "),
            std::string::npos);
  reply = call("write_download_file", R"({"filename":5,"bytes":[]})");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.json_text.find("invalid args `filename`"), std::string::npos);
  EXPECT_FALSE(fs::exists(home.settings_file()));
}

TEST_F(WriteDownloadFile, EmptyContentWritesAnEmptyFile) {
  ASSERT_TRUE(write("silence.wav", "[]").ok);
  EXPECT_EQ(fs::file_size(folder() / "silence.wav"), 0u);
}

// The 0600 mode of the old file must survive the replacement, and the hidden name must be replaced
// like any other.
TEST_F(WriteDownloadFile, ExistingFileIsReplacedWholeAndKeepsItsMode) {
  make_file(folder() / "kick.wav", std::string(1000, 'x'));
  ::chmod((folder() / "kick.wav").c_str(), 0600);
  make_file(folder() / ".hidden.wav", "old");

  ASSERT_TRUE(write("kick.wav", "[9,8]").ok);
  ASSERT_TRUE(write(".hidden.wav", "[7]").ok);
  EXPECT_EQ(read_bytes(folder() / "kick.wav"), (std::vector<uint8_t>{9, 8}));
  EXPECT_EQ(read_bytes(folder() / ".hidden.wav"), (std::vector<uint8_t>{7}));
  struct stat after {};
  ::stat((folder() / "kick.wav").c_str(), &after);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  // Only the two files: no temporary is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 2);
}

// A small file system of its own that fills up: the real disk-full case.
class FullDisk {
 public:
  // Mounting tmpfs needs privileges. errno is saved right after the mount, so why_not() reports
  // the mount's own failure.
  explicit FullDisk(const fs::path& mount_point) : mount_point_(mount_point) {
    fs::create_directories(mount_point);
    mounted_ = ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1m") == 0;
    error_ = errno;
  }
  ~FullDisk() {
    // MNT_DETACH unmounts even if something still holds the mount open.
    if (mounted_)
      ::umount2(mount_point_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string why_not() const { return std::strerror(error_); }

 private:
  fs::path mount_point_;
  bool mounted_ = false;
  int error_ = 0;
};

// For example, count 3 and value 1 give "[1,1,1]", and count 0 gives "[]".
std::string byte_array_json(size_t count, int value) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0)
      out += ',';
    out += std::to_string(value);
  }
  return out + "]";
}

// The 2 MiB writes do not fit on the 1 MiB file system, while the 300 KiB old sample does. The
// error is the ENOSPC system text, and the old sample must still read back whole.
TEST_F(WriteDownloadFile, AWriteThatFillsTheDiskLeavesTheOldSampleWhole) {
  const fs::path drive = home.root() / "small-drive";
  FullDisk disk(drive);
  if (!disk.mounted())
    GTEST_SKIP() << "cannot mount a 1 MiB tmpfs here (" << disk.why_not() << ")";
  set_download_folder(drive.string());
  const std::vector<uint8_t> old_sample(300 * 1024, 'o');
  make_file(drive / "kick.wav", old_sample);

  const auto reply = write("kick.wav", byte_array_json(2 * 1024 * 1024, 1));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json(os_error_text(ENOSPC)));
  EXPECT_EQ(read_bytes(drive / "kick.wav"), old_sample);
  // A new name that does not fit leaves no file at all; the temporaries are gone.
  EXPECT_FALSE(write("snare.wav", byte_array_json(2 * 1024 * 1024, 2)).ok);
  EXPECT_FALSE(fs::exists(drive / "snare.wav"));
  // Only kick.wav remains: the failed snare.wav and every temporary are gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(drive), fs::directory_iterator()), 1);
  // Once there is room again, the same write replaces the sample.
  const auto fits = write("kick.wav", byte_array_json(1000, 3));
  ASSERT_TRUE(fits.ok) << fits.json_text;
  EXPECT_EQ(read_bytes(drive / "kick.wav"), std::vector<uint8_t>(1000, 3));
}

TEST_F(WriteDownloadFile, TemporariesLeftByAnEarlierWriteAreRemoved) {
  // The first temporary carries the name being written and must be removed. The second belongs to
  // another name and must be left alone.
  make_file(folder() / ".kick.wav.tmp-a1B2c3", "cut short");
  make_file(folder() / ".snare.wav.tmp-a1B2c3", "another sample's");
  ASSERT_TRUE(write("kick.wav", "[1]").ok);
  EXPECT_FALSE(fs::exists(folder() / ".kick.wav.tmp-a1B2c3"));
  EXPECT_TRUE(fs::exists(folder() / ".snare.wav.tmp-a1B2c3"));
}

TEST_F(WriteDownloadFile, FolderInTheWayGivesTheSystemError) {
  fs::create_directories(folder() / "kick.wav");
  const auto reply = write("kick.wav", "[1]");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json(os_error_text(EISDIR)));
}

TEST_F(WriteDownloadFile, ALinkAtTheNameIsNotFollowedOutOfTheFolder) {
  make_file(home.root() / "victim.sh", "#!/bin/sh\n");
  fs::create_directories(folder());
  // One link points at an existing file and the other at a file that does not exist. Both writes
  // must fail with ELOOP, leaving the target unchanged and the missing target uncreated.
  fs::create_symlink(home.root() / "victim.sh", folder() / "kick.wav");
  fs::create_symlink(home.root() / "planted.sh", folder() / "snare.wav");
  for (const char* name : {"kick.wav", "snare.wav"}) {
    const auto reply = write(name, "[35,33]");
    EXPECT_FALSE(reply.ok) << name;
    EXPECT_EQ(reply.json_text, error_json(os_error_text(ELOOP))) << name;
  }
  EXPECT_EQ(read_bytes(home.root() / "victim.sh"),
            (std::vector<uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}));
  EXPECT_FALSE(fs::exists(home.root() / "planted.sh"));
  EXPECT_TRUE(fs::is_symlink(folder() / "kick.wav"));
}

TEST_F(WriteDownloadFile, AFifoAtTheNameFailsAtOnce) {
  fs::create_directories(folder());
  // With no reader, a non-blocking write-only open of a FIFO fails with ENXIO instead of waiting.
  ASSERT_EQ(::mkfifo((folder() / "kick.wav").c_str(), 0600), 0);
  const auto reply = write("kick.wav", "[1]");  // would wait for a reader if it blocked
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json(os_error_text(ENXIO)));
  EXPECT_TRUE(fs::is_fifo(folder() / "kick.wav"));
}

TEST_F(WriteDownloadFile, FolderThatCannotBeCreatedGivesTheSystemError) {
  make_file(home.root() / "blocker", "a file where a folder should be");
  // A regular file sits where a parent folder should be, so creating the folder fails with
  // ENOTDIR.
  set_download_folder((home.root() / "blocker" / "samples").string());
  const auto reply = write("kick.wav", "[1]");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json(os_error_text(ENOTDIR)));
}

TEST_F(WriteDownloadFile, StoredFolderIsCreatedWithParentsAndJoinedOnce) {
  const fs::path samples = home.root() / "deep" / "er" / "samples";
  // The stored folder ends in "/", yet the reply joins it to the name with a single separator.
  set_download_folder(samples.string() + "/");
  const auto reply = write("kick.wav", "[1]");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, json_string(samples.string() + "/kick.wav"));
  EXPECT_TRUE(fs::is_regular_file(samples / "kick.wav"));
}

}  // namespace
}  // namespace zerovo::testing
