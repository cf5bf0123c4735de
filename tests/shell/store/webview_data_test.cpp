// Which names are WebKit's, where its folders are, and the one move of its data out of the
// settings store's folder, on real files in a temporary folder.

#include "shell/store/webview_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_home.hpp"

namespace zerovo::shell {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempHome;
using testing::write_text_file;

TEST(WebviewFoldersTest, DataBesideTheStoreFolderAndCacheUnderTheCacheHome) {
  const auto folders =
      webview_folders_in("/home/u/.local/share", "/home/u/.cache", "com.mirelotavrin.zerovo");
  EXPECT_EQ(folders.data, fs::path("/home/u/.local/share/com.mirelotavrin.zerovo.webview"));
  EXPECT_EQ(folders.cache, fs::path("/home/u/.cache/com.mirelotavrin.zerovo"));
  // Neither lies inside the store's folder, so no relative store name can reach them.
  const fs::path store = "/home/u/.local/share/com.mirelotavrin.zerovo";
  for (const fs::path& folder : {folders.data, folders.cache}) {
    // A path relative to the store folder that begins with .. lies outside it.
    EXPECT_TRUE(folder.lexically_relative(store).begin()->string() == "..") << folder;
  }
}

TEST(WebviewFoldersTest, TheUsersFoldersComeFromTheEnvironment) {
  TempHome home;
  // Under TempHome, both folders are resolved inside its home, at .local/share and .cache.
  auto folders = webview_folders("com.mirelotavrin.zerovo");
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->data, home.home() / ".local/share/com.mirelotavrin.zerovo.webview");
  EXPECT_EQ(folders->cache, home.home() / ".cache/com.mirelotavrin.zerovo");
}

TEST(WebviewDataNamesTest, WebKitsEntriesAndWhatLiesInsideThemAreWebKits) {
  // An entry is WebKit's when its first segment, after . and empty segments are dropped, is a
  // known entry or a known sqlite file with -wal or -journal added; any other suffix, a prefixed
  // path and the empty name are not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"hsts-storage.sqlite", true},
      {"hsts-storage.sqlite-wal", true},
      {"storage/salt", true},
      {"./storage/salt", true},
      {"storage//salt", true},
      {"storage", true},
      {"mediakeys/v1/session.json", true},
      {"databases/indexeddb/v1/x", true},
      {"localstorage/http_example.com_0.localstorage", true},
      {"serviceworkers/x", true},
      {"cookies.sqlite", true},
      {"cookies.sqlite-journal", true},
      {"cookies.sqlite.json", false},
      {"mirelo-settings.json", false},
      {"mirelo-settings.json.unreadable-20260101T000000Z", false},
      {"page-store.json", false},
      {"storage.json", false},
      {"hsts-storage.sqlite.json", false},
      {"mine/storage/salt", false},
      {"instance.lock", false},
      {"", false},
  };
  for (const auto& [name, webkits] : cases)
    EXPECT_EQ(names_webview_data(name), webkits) << name;
}

TEST(WebviewDataNamesTest, TheSettingsFileIsNeverWebKits) {
  // Each listed entry is a single top-level name, and none begins with the settings file's name.
  for (std::string_view entry : webview_data_entries()) {
    EXPECT_FALSE(entry.starts_with("mirelo-settings.json")) << entry;
    EXPECT_EQ(entry.find('/'), std::string_view::npos) << entry;
  }
}

class WebviewDataMoveTest : public ::testing::Test {
 protected:
  TempHome home;
  fs::path old_folder = home.root() / "share/com.mirelotavrin.zerovo";
  fs::path new_folder = home.root() / "share/com.mirelotavrin.zerovo.webview";
  // Entries can be left in this sibling by a move that was cut short; each test checks what
  // remains in it.
  fs::path staging = home.root() / "share/com.mirelotavrin.zerovo.webview.moving";

  // WebKit's entries as earlier versions left them, with the store's own files among them.
  void plant_earlier_layout() {
    for (const auto& [name, text] : webkit_files)
      write_text_file(old_folder / name, text);
    for (const auto& [name, text] : store_files)
      write_text_file(old_folder / name, text);
  }

  // Six files under five top-level WebKit entries, which is the count the move reports.
  std::vector<std::pair<std::string, std::string>> webkit_files = {
      {"hsts-storage.sqlite", "hsts"},
      {"hsts-storage.sqlite-wal", "wal"},
      {"storage/salt", "salt"},
      {"storage/origins/abc/LocalStorage/localstorage.sqlite3", "local"},
      {"mediakeys/v1/session", "keys"},
      {"databases/indexeddb/v1/db.sqlite3", "idb"},
  };
  // The store's own files, including its kept-aside and temporary forms, which must stay in the
  // old folder.
  std::vector<std::pair<std::string, std::string>> store_files = {
      {"mirelo-settings.json", R"({"download_folder":"/d"})"},
      {"mirelo-settings.json.unreadable-20260101T000000Z", "{broken"},
      {"mirelo-settings.json.tmp-123", "{}"},
      {"page-store.json", "{}"},
      {"instance.lock", ""},
  };
};

TEST_F(WebviewDataMoveTest, MovesExactlyWebKitsEntriesOnce) {
  plant_earlier_layout();
  auto moved = move_webview_data(old_folder, new_folder);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->outcome, WebviewDataMove::Outcome::moved);
  EXPECT_EQ(moved->entries, 5u);  // hsts, its log, storage, mediakeys, databases
  for (const auto& [name, text] : webkit_files) {
    EXPECT_FALSE(fs::exists(old_folder / name)) << name;
    EXPECT_EQ(read_text_file(new_folder / name), text) << name;
  }
  for (const auto& [name, text] : store_files) {
    EXPECT_EQ(read_text_file(old_folder / name), text) << name;
    EXPECT_FALSE(fs::exists(new_folder / name)) << name;
  }
  // A finished move leaves no staging folder behind.
  EXPECT_FALSE(fs::exists(staging));

  // Once: entries that turn up in the old folder later (an earlier version started again) stay.
  write_text_file(old_folder / "storage/salt", "later");
  // The second call reports already_done and leaves the later storage/salt in the old folder.
  auto again = move_webview_data(old_folder, new_folder);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->outcome, WebviewDataMove::Outcome::already_done);
  EXPECT_EQ(read_text_file(old_folder / "storage/salt"), "later");
  EXPECT_EQ(read_text_file(new_folder / "storage/salt"), "salt");
}

TEST_F(WebviewDataMoveTest, WithoutWebKitsEntriesNothingIsMadeOrMoved) {
  for (const auto& [name, text] : store_files)
    write_text_file(old_folder / name, text);
  auto moved = move_webview_data(old_folder, new_folder);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->outcome, WebviewDataMove::Outcome::nothing_to_move);
  // With no WebKit entries, neither the target folder nor the staging folder is created.
  EXPECT_FALSE(fs::exists(new_folder));
  EXPECT_FALSE(fs::exists(staging));
  // No old folder at all (a first start) is the same.
  auto fresh = move_webview_data(home.root() / "none", home.root() / "none.webview");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->outcome, WebviewDataMove::Outcome::nothing_to_move);
}

TEST_F(WebviewDataMoveTest, AFailedMoveLeavesEverythingWhereItWas) {
  plant_earlier_layout();
  // A move cut short before left "mediakeys" in the staging folder, and the earlier version
  // made a new one since: the rename may not replace it, so this move fails.
  write_text_file(staging / "mediakeys/v1/old", "cut short");
  auto moved = move_webview_data(old_folder, new_folder);
  ASSERT_FALSE(moved);
  // The error names the entry that could not be moved and carries the OS error number.
  EXPECT_NE(moved.error().find("mediakeys"), std::string::npos) << moved.error();
  EXPECT_NE(moved.error().find("(os error "), std::string::npos) << moved.error();
  // Every entry, WebKit's and the store's, is still in the old folder with its content.
  for (const auto& [name, text] : webkit_files)
    EXPECT_EQ(read_text_file(old_folder / name), text) << name;
  for (const auto& [name, text] : store_files)
    EXPECT_EQ(read_text_file(old_folder / name), text) << name;
  EXPECT_FALSE(fs::exists(new_folder));
  EXPECT_EQ(read_text_file(staging / "mediakeys/v1/old"), "cut short");
  // Only the earlier leftover remains in staging; nothing from this attempt is left there.
  EXPECT_FALSE(fs::exists(staging / "storage"));
}

TEST_F(WebviewDataMoveTest, AMoveCutShortGoesOnAtTheNextStart) {
  plant_earlier_layout();
  fs::create_directories(staging);
  // This stands for a move cut short after storage had reached the staging folder.
  fs::rename(old_folder / "storage", staging / "storage");
  auto moved = move_webview_data(old_folder, new_folder);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->outcome, WebviewDataMove::Outcome::moved);
  for (const auto& [name, text] : webkit_files)
    EXPECT_EQ(read_text_file(new_folder / name), text) << name;
  EXPECT_FALSE(fs::exists(staging));
}

}  // namespace
}  // namespace zerovo::shell
