// pick_download_folder through the dispatcher, with the real settings file in a temporary home.
// The folder picker is the scripted one of the test shell: a native dialog needs a display and a
// user (the real dialog is exercised end to end under Xvfb).

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/handle_invoke.hpp"
#include "platform/fs.hpp"
#include "shell/json/json_text.hpp"
#include "support/temp_home.hpp"
#include "support/test_shell.hpp"

namespace zerovo {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;

class PickDownloadFolder : public ::testing::Test {
 protected:
  testing::TempHome home;  // before the shell: the shell's store resolves folders from HOME
  testing::TestShell shell;

  shell::CommandReply call(const std::string& command) {
    auto reply = shell.call(&commands::handle_invoke, command);
    EXPECT_TRUE(reply.has_value()) << command << " was not answered";
    return reply.value_or(shell::CommandReply{});
  }
  shell::Json stored_value(std::string_view key) {
    auto parsed = shell::parse_json(read_text_file(home.settings_file()));
    EXPECT_TRUE(parsed.has_value());
    return parsed ? parsed->value(std::string(key), shell::Json()) : shell::Json();
  }
  void store_folder(const std::string& text) {
    write_text_file(home.settings_file(), shell::Json{{"download_folder", text}}.dump(2));
  }
  static std::string json_string(std::string_view text) { return shell::Json(text).dump(); }
};

TEST_F(PickDownloadFolder, ChosenFolderIsAnsweredStoredAndUsedFromThenOn) {
  const fs::path chosen = home.root() / "samples here";
  shell.folder_picker().push_answer(chosen);

  const auto reply = call("pick_download_folder");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, json_string(chosen.string()));
  EXPECT_EQ(stored_value("download_folder"), chosen.string());
  EXPECT_FALSE(fs::exists(chosen)) << "the chosen folder is neither created nor tested";

  const auto calls = shell.folder_picker().calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].title, "Choose download folder for Mirelo samples");
  EXPECT_EQ(calls[0].title.size(), 41u);

  const auto current = call("get_download_folder");
  ASSERT_TRUE(current.ok);
  EXPECT_EQ(current.json_text, reply.json_text);
}

TEST_F(PickDownloadFolder, CancelAnswersNullAndKeepsTheStoredFolder) {
  const fs::path before = home.root() / "before";
  fs::create_directories(before);
  store_folder(before.string());

  const auto reply = call("pick_download_folder");  // no scripted answer: the user cancels
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, "null");
  EXPECT_EQ(stored_value("download_folder"), before.string());
}

TEST_F(PickDownloadFolder, CancelOnAFreshInstallationStillStoresTheDefault) {
  ASSERT_FALSE(fs::exists(home.settings_file()));
  const auto reply = call("pick_download_folder");
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.json_text, "null");
  EXPECT_EQ(stored_value("download_folder"), home.default_download_folder().string());
  // The default folder does not exist yet, so the dialog got no start folder.
  ASSERT_EQ(shell.folder_picker().calls().size(), 1u);
  EXPECT_FALSE(shell.folder_picker().calls()[0].start_folder.has_value());
}

TEST_F(PickDownloadFolder, StartFolderOnlyWhenSomethingExistsThere) {
  struct Case {
    const char* name;
    fs::path stored;
    bool create_folder;
    bool create_file;
    bool expect_start;
  };
  const Case cases[] = {
      {"existing folder", home.root() / "existing", true, false, true},
      {"deleted folder", home.root() / "deleted", false, false, false},
      {"a file, not a folder", home.root() / "plain.txt", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.create_folder)
      fs::create_directories(c.stored);
    if (c.create_file)
      write_text_file(c.stored, "not a folder");
    // Store the case's folder by picking it, then open the picker again and cancel.
    shell.folder_picker().push_answer(c.stored);
    ASSERT_TRUE(call("pick_download_folder").ok);
    const auto reply = call("pick_download_folder");
    EXPECT_EQ(reply.json_text, "null");
    const auto start = shell.folder_picker().calls().back().start_folder;
    if (c.expect_start) {
      ASSERT_TRUE(start.has_value());
      EXPECT_EQ(*start, c.stored);
    } else {
      EXPECT_FALSE(start.has_value());
    }
  }
}

TEST_F(PickDownloadFolder, PathThatIsNotUnicodeIsAnsweredAndStoredWithReplacementCharacters) {
  const fs::path chosen = home.root() / std::string("bad\xff name");
  shell.folder_picker().push_answer(chosen);
  const auto reply = call("pick_download_folder");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  const std::string expected = (home.root() / "bad\xEF\xBF\xBD name").string();
  EXPECT_EQ(reply.json_text, json_string(expected));
  EXPECT_EQ(stored_value("download_folder"), expected);
}

TEST_F(PickDownloadFolder, SaveFailureRejectsTheCallYetTheChoiceHoldsForTheRun) {
  // Load the document while the folder is fine, then put a file where the settings folder was,
  // so the next save cannot create it.
  ASSERT_TRUE(call("get_download_folder").ok);
  fs::remove_all(home.app_data());
  write_text_file(home.app_data(), "in the way");
  const auto blocked = platform::fs_make_folders(home.app_data());
  ASSERT_FALSE(blocked.has_value());

  const fs::path chosen = home.root() / "chosen";
  shell.folder_picker().push_answer(chosen);
  const auto reply = call("pick_download_folder");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json_text, json_string(platform::io_error_text(blocked.error())));

  const auto current = call("get_download_folder");
  ASSERT_TRUE(current.ok) << current.json_text;
  EXPECT_EQ(current.json_text, json_string(chosen.string()));
}

}  // namespace
}  // namespace zerovo
