// list_download_folder_files through the dispatcher, on real folders.

#include "commands/list_download_folder_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "commands/file_rules.hpp"
#include "sample_files_fixture.hpp"

namespace zerovo::testing {
namespace {

using nlohmann::json;

// Runs list_download_folder_files through the dispatcher in a fresh home. folder() is the default
// download folder, which exists only once a test writes a file into it.
class ListDownloadFolderFiles : public SampleFilesTest {
 protected:
  fs::path folder() const { return home.default_download_folder(); }

  // Checks that the reply succeeded, then parses its text as the JSON array of file records.
  json list() {
    const auto reply = call("list_download_folder_files");
    EXPECT_TRUE(reply.ok) << reply.json_text;
    return json::parse(reply.json_text);
  }

  // Collects each record's filename in the order the command answered, so tests can compare
  // ordering directly.
  static std::vector<std::string> names(const json& listing) {
    std::vector<std::string> out;
    for (const auto& item : listing)
      out.push_back(item["filename"].get<std::string>());
    return out;
  }
};

// The default folder has never been made here, so the command answers an empty array rather than
// an error.
TEST_F(ListDownloadFolderFiles, MissingFolderGivesEmptyListAndStaysMissing) {
  const auto reply = call("list_download_folder_files");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json_text, "[]");
  // Listing a missing folder must not create it.
  EXPECT_FALSE(fs::exists(folder()));
  // The resolution stored the default folder.
  EXPECT_NE(read_text_file(home.settings_file()).find("Mirelo Zerovo"), std::string::npos);
}

// The stored folder text names a regular file, so the listing fails with the system's ENOTDIR
// text, worded by os_error_text as the commands word it.
TEST_F(ListDownloadFolderFiles, FolderPathNamingAFileGivesTheSystemError) {
  make_file(home.root() / "not-a-folder", "x");
  set_download_folder((home.root() / "not-a-folder").string());
  const auto reply = call("list_download_folder_files");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, error_json(os_error_text(ENOTDIR)));
}

TEST_F(ListDownloadFolderFiles, AWriteInProgressOrCutShortIsNoSample) {
  // The names a write gives its temporary, for every sample suffix.
  for (const std::string_view suffix : commands::kAllowedFileSuffixes)
    make_file(folder() / (".kick" + std::string(suffix) + ".tmp-Zz09ab"), "partial");
  // Each temporary starts with a dot and ends in ".tmp-" plus six characters, so none ends in a
  // sample suffix. Only the finished kick.wav is expected.
  make_file(folder() / "kick.wav", "whole");
  EXPECT_EQ(names(list()), std::vector<std::string>{"kick.wav"});
}

// Folders named like samples, files in subfolders, links to files or folders, FIFOs and names with
// a non-sample last suffix are all left out. Hidden names, a bare ".wav" name, an upper-case
// suffix and a name that is not valid UTF-8 are all listed.
TEST_F(ListDownloadFolderFiles, OnlySampleFilesDirectlyInTheFolder) {
  fs::create_directories(folder() / "loops.wav");
  make_file(folder() / "sub" / "inner.wav", "in a subfolder");
  make_file(home.root() / "real.wav", "target");
  fs::create_symlink(home.root() / "real.wav", folder() / "kick.wav");
  fs::create_symlink(folder() / "sub", folder() / "folder-link.wav");
  make_file(folder() / ".hidden.wav", "dot");
  make_file(folder() / "Track.WAV", "track");
  make_file(folder() / "notes.wav.txt", "text");
  make_file(folder() / ".wav", "only a suffix");
  make_file(folder() / "readme.txt", "text");
  ASSERT_EQ(::mkfifo((folder() / "pipe.wav").c_str(), 0600), 0);
  // The invalid byte is expected back as a three-byte sequence in the listing, so such a file is
  // reported rather than dropped.
  make_file(folder() / "bad\xFF.mid", "not UTF-8");

  const json listing = list();
  std::vector<std::string> found = names(listing);
  // The command orders records by modification time, so the names are sorted before being compared
  // as a set.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{".hidden.wav", ".wav", "Track.WAV", "bad\xEF\xBF\xBD.mid"}));
  for (const auto& item : listing) {
    const std::string name = item["filename"];
    // Each path joins the folder text and the reported filename with exactly one slash.
    EXPECT_EQ(item["path"], folder().string() + "/" + name);
    // Every record has exactly four keys: filename, path, size and modified_at.
    EXPECT_EQ(item.size(), 4u);
  }
  // Nothing in the folder was changed.
  EXPECT_TRUE(fs::is_symlink(folder() / "kick.wav"));
}

TEST_F(ListDownloadFolderFiles, CompactRecordsWithSizeFromTheListing) {
  // 524'288'001 is one byte above the size the upload command refuses. The listing still reports
  // such a file, and the sparse file has that size without its data ever being written.
  make_sparse_file(folder() / "big.wav", 524'288'001);
  set_modified_time(folder() / "big.wav", 1'700'000'000);
  const auto reply = call("list_download_folder_files");
  ASSERT_TRUE(reply.ok);
  // The whole reply is compared literally: compact, with keys in record order and size and time as
  // plain integers.
  EXPECT_EQ(reply.json_text,
            "[{\"filename\":\"big.wav\",\"path\":" + json_string((folder() / "big.wav").string()) +
                ",\"size\":524288001,\"modified_at\":1700000000}]");
}

TEST_F(ListDownloadFolderFiles, NewestFirstWithWholeSecondsAndZeroBefore1970) {
  make_file(folder() / "a.wav", "a");
  make_file(folder() / "b.wav", "b");
  make_file(folder() / "old.wav", "c");
  make_file(folder() / "d.wav", "d");
  set_modified_time(folder() / "a.wav", 1000);
  set_modified_time(folder() / "b.wav", 3000);
  // The time is set to 86,400 seconds before 1970 plus half a second, so that it lies before the
  // epoch.
  set_modified_time(folder() / "old.wav", -86'400, 500'000'000);
  // Almost a whole second past 2000; it must still sort and report as 2000.
  set_modified_time(folder() / "d.wav", 2000, 999'999'999);

  const json listing = list();
  // Sorted newest first: b (3000), d (2000.999999999), a (1000), old (before 1970).
  EXPECT_EQ(names(listing), (std::vector<std::string>{"b.wav", "d.wav", "a.wav", "old.wav"}));
  std::vector<int64_t> times;
  for (const auto& item : listing)
    times.push_back(item["modified_at"].get<int64_t>());
  // Seconds are cut, not rounded (2000.999999999 gives 2000), and any time before 1970 is reported
  // as 0.
  EXPECT_EQ(times, (std::vector<int64_t>{3000, 2000, 1000, 0}));
}

TEST_F(ListDownloadFolderFiles, EqualTimesKeepTheFileSystemOrder) {
  // Enough files that an unstable sort would be caught reordering them.
  for (int i = 0; i < 40; ++i) {
    // i * 7919 % 97 gives 40 distinct numbers in scrambled order. For example, i = 1 gives
    // same62.wav and i = 2 gives same27.wav, so creation order is not name order.
    const std::string name = "same" + std::to_string(i * 7919 % 97) + ".wav";
    make_file(folder() / name, name);
    set_modified_time(folder() / name, 5000);
  }
  make_file(folder() / "newer.wav", "n");
  set_modified_time(folder() / "newer.wav", 6000);
  std::vector<std::string> system_order;
  // The expected order comes from the same directory iteration, so ties must keep that order, with
  // newer.wav first as the only later time.
  for (const auto& entry : fs::directory_iterator(folder())) {
    if (entry.path().filename() != "newer.wav") {
      system_order.push_back(entry.path().filename().string());
    }
  }
  std::vector<std::string> expected{"newer.wav"};
  expected.insert(expected.end(), system_order.begin(), system_order.end());
  EXPECT_EQ(names(list()), expected);
}

TEST_F(ListDownloadFolderFiles, FolderTextEndingInSlashGetsNoSecondSeparator) {
  const fs::path samples = home.root() / "samples";
  make_file(samples / "kick.wav", "k");
  // The stored text ends in a slash; the built path must still have a single separator before the
  // name.
  set_download_folder(samples.string() + "/");
  const json listing = list();
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0]["path"], samples.string() + "/kick.wav");
}

TEST_F(ListDownloadFolderFiles, RoutineGivesTheSameRecords) {
  make_file(folder() / "kick.wav", "k");
  // Calls the routine itself on the shell's app. It returns records, or an error text, instead of
  // JSON.
  auto files = commands::list_download_folder_files(*shell.app());
  ASSERT_TRUE(files.has_value()) << files.error();
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].filename, "kick.wav");
  // The size is the byte count of "k".
  EXPECT_EQ((*files)[0].size, 1u);
}

}  // namespace
}  // namespace zerovo::testing
