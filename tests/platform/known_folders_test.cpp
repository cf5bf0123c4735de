/*
 * Tests that known_folder_path resolves each folder from the home directory, the user-dirs file
 * under .config, and XDG_DATA_HOME or XDG_CONFIG_HOME. It also tests that env_read_var refuses
 * unset or non-UTF-8 variables. Every expectation is built from a TempHome's home(), so the tests
 * rely on known_folder_path resolving against that directory. Removing HOME turns each lookup into
 * the error "unknown path".
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_home.hpp"

namespace zerovo::platform {
namespace {

using testing::TempHome;
using testing::write_text_file;

// With no user-dirs file, each folder is a fixed name under home: profile is home itself and
// app_data is .local/share.
TEST(KnownFolders, UsesTheUsualDefaultsUnderHome) {
  TempHome home;
  EXPECT_EQ(*known_folder_path(KnownFolder::profile), home.home());
  EXPECT_EQ(*known_folder_path(KnownFolder::downloads), home.home() / "Downloads");
  EXPECT_EQ(*known_folder_path(KnownFolder::documents), home.home() / "Documents");
  EXPECT_EQ(*known_folder_path(KnownFolder::desktop), home.home() / "Desktop");
  EXPECT_EQ(*known_folder_path(KnownFolder::music), home.home() / "Music");
  EXPECT_EQ(*known_folder_path(KnownFolder::public_share), home.home() / "Public");
  EXPECT_EQ(*known_folder_path(KnownFolder::app_data), home.home() / ".local" / "share");
}

TEST(KnownFolders, ReadsTheXdgUserDirectories) {
  TempHome home;
  // "$HOME" is replaced by the home path and an absolute value is kept as written. "$HOME/"
  // resolves to home itself, as the desktop check shows; documents, absent from the file, keeps
  // its default.
  write_text_file(home.home() / ".config" / "user-dirs.dirs",
                  "# written by xdg-user-dirs-update\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"
                  "XDG_MUSIC_DIR=\"/srv/music\"\n"
                  "XDG_DESKTOP_DIR=\"$HOME/\"\n");
  EXPECT_EQ(*known_folder_path(KnownFolder::downloads), home.home() / "Fetched");
  EXPECT_EQ(*known_folder_path(KnownFolder::music), std::filesystem::path("/srv/music"));
  EXPECT_EQ(*known_folder_path(KnownFolder::desktop), home.home());
  EXPECT_EQ(*known_folder_path(KnownFolder::documents), home.home() / "Documents");
}

TEST(KnownFolders, HonoursXdgDataHomeAndFailsWithoutHome) {
  TempHome home;
  ::setenv("XDG_DATA_HOME", (home.root() / "data").c_str(), 1);
  // An absolute XDG_DATA_HOME is taken as is; a relative one is ignored and the default under home
  // returns.
  EXPECT_EQ(*known_folder_path(KnownFolder::app_data), home.root() / "data");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(*known_folder_path(KnownFolder::app_data), home.home() / ".local" / "share");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // Without HOME, neither a user folder nor app_data can be formed, so both give the error instead
  // of a relative path.
  EXPECT_EQ(known_folder_path(KnownFolder::downloads).error(), "unknown path");
  EXPECT_EQ(known_folder_path(KnownFolder::app_data).error(), "unknown path");
}

TEST(KnownFolders, ConfigFolderHonoursXdgConfigHome) {
  TempHome home;
  // The config folder follows the same rules with XDG_CONFIG_HOME: absolute values are used,
  // relative ones fall back to .config under home.
  EXPECT_EQ(*known_folder_path(KnownFolder::config), home.home() / ".config");
  ::setenv("XDG_CONFIG_HOME", (home.root() / "conf").c_str(), 1);
  EXPECT_EQ(*known_folder_path(KnownFolder::config), home.root() / "conf");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(*known_folder_path(KnownFolder::config), home.home() / ".config");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(known_folder_path(KnownFolder::config).error(), "unknown path");
}

TEST(EnvReadVar, GivesNothingForUnsetOrInvalidText) {
  ::setenv("ZEROVO_TEST_VAR", "d:", 1);
  // "d:" is ordinary text and comes back unchanged; a lone 0xFF byte is not UTF-8, so it reads as
  // nothing, the same as unset.
  EXPECT_EQ(*env_read_var("ZEROVO_TEST_VAR"), "d:");
  ::setenv("ZEROVO_TEST_VAR", "\xFF", 1);
  EXPECT_FALSE(env_read_var("ZEROVO_TEST_VAR"));
  ::unsetenv("ZEROVO_TEST_VAR");
  EXPECT_FALSE(env_read_var("ZEROVO_TEST_VAR"));
}

}  // namespace
}  // namespace zerovo::platform
