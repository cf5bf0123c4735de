// get_offline_library through the dispatcher, with a real settings file and real files in the
// download folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "commands/handle_invoke.hpp"
#include "offline_test_support.hpp"
#include "shell/json/json_text.hpp"
#include "support/temp_home.hpp"
#include "support/test_shell.hpp"

namespace zerovo::commands {
namespace {

using shell::Json;
using test::entry_json;

// Each test gets a fresh temporary home, with its settings file and default download folder, and a
// test shell that dispatches commands through handle_invoke. home_ is declared before shell_, so
// it is constructed first and destroyed last.
class GetOfflineLibrary : public ::testing::Test {
 protected:
  // If the shell gives no reply, the test is marked failed and a failed reply reading "<no reply>"
  // is returned instead, so the callers' checks on ok and json_text still run.
  shell::CommandReply call(std::string command, std::string arguments = "{}") {
    auto reply = shell_.call(&commands::handle_invoke, std::move(command), std::move(arguments));
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(shell::CommandReply{false, "<no reply>"});
  }
  void register_entry(std::string_view asset_id, std::string_view filename,
                      std::string_view downloaded_at) {
    // The values are pasted into the JSON text unescaped, so the arguments must not contain quotes
    // or backslashes. The title is always "T".
    const std::string entry = R"({"asset_id":")" + std::string(asset_id) +
                              R"(","title":"T","filename":")" + std::string(filename) +
                              R"(","downloaded_at":")" + std::string(downloaded_at) + R"("})";
    const auto reply = call("register_offline_download", R"({"entry":)" + entry + "}");
    // ASSERT_TRUE in this void helper ends only the helper, so the calling test keeps running
    // after a failed registration.
    ASSERT_TRUE(reply.ok) << reply.json_text;
  }
  // A sample file in the default download folder with the given last-write time.
  std::filesystem::path put_file(const std::string& name, int64_t modified_at) {
    const auto path = home_.default_download_folder() / name;
    testing::write_text_file(path, "RIFF");
    // The access and modification times are both set to modified_at seconds with zero nanoseconds.
    // The join test relies on this: the snare file's 1'714'564'800 seconds come back as the local
    // item's downloaded_at text.
    const timespec times[2] = {{static_cast<time_t>(modified_at), 0},
                               {static_cast<time_t>(modified_at), 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }
  // Gives the quoted, escaped JSON form of a text, for building expected paths and error replies.
  static std::string json_string(std::string_view text) {
    std::string out;
    shell::append_json_string(out, text);
    return out;
  }

  testing::TempHome home_;
  testing::TestShell shell_;
};

// With nothing stored and no folder, the reply is an empty array, and reading the library must not
// create the default folder.
TEST_F(GetOfflineLibrary, NothingStoredAndNoFolderAnswersEmptyArray) {
  const auto reply = call("get_offline_library");
  EXPECT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, "[]");
  EXPECT_FALSE(std::filesystem::exists(home_.default_download_folder()));
}

// Without a folder, no entry can be found on disk, so path is null and on_disk is false. Every
// optional field is still written, as null, and the entry with the later downloaded_at comes
// first.
TEST_F(GetOfflineLibrary, EntriesWithoutFolderAreOffDiskNewestFirst) {
  register_entry("old", "old.wav", "2023-01-01T00:00:00Z");
  register_entry("new", "new.wav", "2024-01-01T00:00:00Z");
  const auto reply = call("get_offline_library");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text,
            R"([{"asset_id":"new","title":"T","filename":"new.wav","genre":null,)"
            R"("instrument":null,"bpm":null,"musical_key":null,"sample_type":null,)"
            R"("duration_ms":null,"downloaded_at":"2024-01-01T00:00:00Z","path":null,)"
            R"("on_disk":false},)"
            R"({"asset_id":"old","title":"T","filename":"old.wav","genre":null,)"
            R"("instrument":null,"bpm":null,"musical_key":null,"sample_type":null,)"
            R"("duration_ms":null,"downloaded_at":"2023-01-01T00:00:00Z","path":null,)"
            R"("on_disk":false}])");
}

// The folder holds kick.wav, "Snare Hit.WAV", a .txt file and a directory named sub.wav. The
// registered "Kick.WAV" is joined to kick.wav through its lower-cased name and takes that file's
// path. The unregistered snare becomes a local item: its asset_id is "local:" plus the lower-cased
// name, its title is the name without its extension, and its downloaded_at is its last-write time.
// The text file and the directory are left out. The local item sorts first because its time is
// later than the entry's.
TEST_F(GetOfflineLibrary, JoinsEntriesWithFilesAndAddsLocalItems) {
  const auto kick = put_file("kick.wav", 1'000);
  const auto snare = put_file("Snare Hit.WAV", 1'714'564'800);
  put_file("notes.txt", 2'000'000'000);
  std::filesystem::create_directories(home_.default_download_folder() / "sub.wav");
  register_entry("k1", "Kick.WAV", "2023-06-01T00:00:00Z");

  const auto reply = call("get_offline_library");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text,
            R"([{"asset_id":"local:snare hit.wav","title":"Snare Hit","filename":"Snare Hit.WAV",)"
            R"("genre":null,"instrument":null,"bpm":null,"musical_key":null,"sample_type":null,)"
            R"("duration_ms":null,"downloaded_at":"2024-05-01T12:00:00Z","path":)" +
                json_string(snare.string()) +
                R"(,"on_disk":true},)"
                R"({"asset_id":"k1","title":"T","filename":"Kick.WAV","genre":null,)"
                R"("instrument":null,"bpm":null,"musical_key":null,"sample_type":null,)"
                R"("duration_ms":null,"downloaded_at":"2023-06-01T00:00:00Z","path":)" +
                json_string(kick.string()) + R"(,"on_disk":true}])");
}

// A map stored under offline_library makes the stored list's reader text the rejection.
// download_folder is then checked to be absent.
TEST_F(GetOfflineLibrary, BrokenStoredLibraryIsRefusedBeforeTheFolderIsResolved) {
  testing::write_text_file(home_.settings_file(), R"({"offline_library":{"a":1}})");
  const auto reply = call("get_offline_library");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, json_string("invalid type: map, expected a sequence"));
  // Resolving the folder would have stored the default one.
  const auto settings = shell::parse_json(testing::read_text_file(home_.settings_file()));
  ASSERT_TRUE(settings);
  EXPECT_FALSE(settings->contains("download_folder"));
}

// download_folder names a plain file, so listing the folder fails. That OS error, with its "(os
// error " text, becomes the reply even though an entry is registered.
TEST_F(GetOfflineLibrary, ListingFailureIsTheRejection) {
  const auto not_a_folder = home_.home() / "plain-file";
  testing::write_text_file(not_a_folder, "x");
  testing::write_text_file(home_.settings_file(),
                           R"({"download_folder":)" + json_string(not_a_folder.string()) + "}");
  register_entry("a", "a.wav", "1");
  const auto reply = call("get_offline_library");
  EXPECT_FALSE(reply.ok) << reply.json_text;
  EXPECT_NE(reply.json_text.find("(os error "), std::string::npos) << reply.json_text;
}

}  // namespace
}  // namespace zerovo::commands
