/*
 * Tests the get_download_folder command and its helpers through the program's own dispatcher,
 * against a temporary home folder and a test shell. Each case checks both the reply and what the
 * settings file holds afterwards. Together they pin down when the default folder gets stored,
 * which stored values are replaced, that a linked settings file and untrimmed values are kept, and
 * how a failed save or a missing HOME is answered.
 */
#include "commands/download_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/handle_invoke.hpp"
#include "shell/json/json_text.hpp"
#include "support/temp_home.hpp"
#include "support/test_shell.hpp"

namespace zerovo::commands {
namespace {

using shell::Json;
using testing::read_text_file;
using testing::TempHome;
using testing::TestShell;
using testing::write_text_file;

class DownloadFolderTest : public ::testing::Test {
 protected:
  std::optional<shell::CommandReply> get_download_folder_call() {
    return shell.call(&commands::handle_invoke, "get_download_folder");
  }
  // Parses the settings file as it is now on disk, dereferencing the parse result without checking
  // it.
  Json stored_settings() { return *shell::parse_json(read_text_file(home.settings_file())); }
  // The JSON text a reply carries when it answers the default folder.
  std::string default_folder_json() { return Json(home.default_download_folder().string()).dump(); }

  TempHome home;
  TestShell shell;
};

TEST_F(DownloadFolderTest, AFreshInstallationStoresTheDefaultFolder) {
  auto reply = get_download_folder_call();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  EXPECT_EQ(reply->json_text, default_folder_json());
  EXPECT_EQ(stored_settings()["download_folder"], home.default_download_folder().string());
  // The default is only recorded in the settings, not created as a directory.
  EXPECT_FALSE(std::filesystem::exists(home.default_download_folder()));
}

TEST_F(DownloadFolderTest, ASettingsFileKeptAsALinkIsReadAndSavedThroughTheLink) {
  // As a dotfile manager keeps it: the settings file is a link into the user's dotfiles.
  const std::filesystem::path kept = home.home() / "dotfiles" / "zerovo.json";
  write_text_file(kept, R"({"theme":"dark","download_folder":"/samples"})");
  std::filesystem::create_directories(home.app_data());
  // The settings file becomes a link to the dotfile. The later is_symlink check shows the save
  // wrote through the link instead of replacing it with a regular file.
  std::filesystem::create_symlink(kept, home.settings_file());

  auto reply = get_download_folder_call();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok) << reply->json_text;
  EXPECT_EQ(reply->json_text, Json("/samples").dump());
  ASSERT_TRUE(store_download_folder(*shell.app(), "/other"));
  EXPECT_TRUE(std::filesystem::is_symlink(home.settings_file()));
  const Json saved = *shell::parse_json(read_text_file(kept));
  EXPECT_EQ(saved["download_folder"], "/other");
  EXPECT_EQ(saved["theme"], "dark");
}

TEST_F(DownloadFolderTest, UnusableStoredValuesAreReplacedByTheDefault) {
  // Blank strings, including ones made only of Unicode spaces, and every non-string JSON type
  // count as unusable.
  const char* unusable[] = {R"("")", R"("   ")", R"(" \t\n ")", R"("\u3000\u00a0")", "42",
                            "true",  "null",     "[\"/x\"]",    "{\"a\":1}"};
  for (const char* value : unusable) {
    write_text_file(home.settings_file(),
                    std::string(R"({"theme":"dark","download_folder":)") + value + "}");
    TestShell fresh;  // a new run reads the file again
    auto reply = fresh.call(&commands::handle_invoke, "get_download_folder");
    ASSERT_TRUE(reply) << value;
    EXPECT_EQ(reply->json_text, default_folder_json()) << value;
    // The rewrite replaces only download_folder, so other keys such as theme survive it.
    const Json saved = stored_settings();
    EXPECT_EQ(saved["download_folder"], home.default_download_folder().string()) << value;
    EXPECT_EQ(saved["theme"], "dark") << value;
  }
}

TEST_F(DownloadFolderTest, AStoredValueIsAnsweredUntrimmedAndTheFileIsNotRewritten) {
  const std::string stored = "  /data/Samples\t";
  const std::string file_text = Json{{"download_folder", stored}}.dump();
  write_text_file(home.settings_file(), file_text);
  struct stat before {};
  ::stat(home.settings_file().c_str(), &before);
  auto reply = get_download_folder_call();
  ASSERT_TRUE(reply);
  // Surrounding spaces and the tab are kept in the reply. Only values that are wholly blank are
  // rejected.
  EXPECT_EQ(reply->json_text, Json(stored).dump());
  struct stat after {};
  ::stat(home.settings_file().c_str(), &after);
  // The same inode and the same nanosecond modification time show the file was neither replaced
  // nor written again.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(read_text_file(home.settings_file()), file_text);
}

TEST_F(DownloadFolderTest, AFailedSaveIsReportedThenTheSameRunAnswersTheDefault) {
  // A file where the application-data folder should be: the settings file cannot be written.
  write_text_file(home.app_data(), "in the way");
  auto first = get_download_folder_call();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->ok);
  // The operating system's error text is passed through as the reply, with ok set to false.
  EXPECT_EQ(first->json_text, Json("Not a directory (os error 20)").dump());
  // The second call succeeds with the default while the blocking file keeps its text, so within
  // the same run the answer comes without another save.
  auto second = get_download_folder_call();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->ok);
  EXPECT_EQ(second->json_text, default_folder_json());
  EXPECT_EQ(read_text_file(home.app_data()), "in the way");
}

TEST_F(DownloadFolderTest, WithoutAHomeTheAnswerIsUnknownPath) {
  ::unsetenv("HOME");
  // With HOME unset, no default folder can be derived, and the reply is an error.
  auto reply = get_download_folder_call();
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json_text, R"("unknown path")");
}

TEST_F(DownloadFolderTest, ResolutionStoresTheDefaultOnlyOnce) {
  ASSERT_EQ(*resolve_download_folder(*shell.app()), home.default_download_folder().string());
  struct stat before {};
  ::stat(home.settings_file().c_str(), &before);
  // Once resolve_download_folder has stored the default, get_download_folder reads it back without
  // writing, so the settings file keeps its inode.
  ASSERT_EQ(*get_download_folder(*shell.app()), home.default_download_folder().string());
  struct stat after {};
  ::stat(home.settings_file().c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

}  // namespace
}  // namespace zerovo::commands
