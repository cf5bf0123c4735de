/*
 * Tests a SettingsStoreFacility whose data folder comes from a callback, which here returns the
 * fixture's folder member each time it is called, so a test can point it elsewhere before opening.
 * open hands out one held document per name and refuses names, links and odd files that would lead
 * out of the folder or block, while open_program_file follows links to the program's own file. A
 * document keeps values in memory until save, which writes indented JSON, keeps keys it never
 * touched and leaves an unreadable file alone. Unreadable files are reported through recoveries()
 * and an optional recovery hook, and each real change through a change hook.
 */
#include "shell/store/settings_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace zerovo::shell {
namespace {

using testing::read_text_file;
using testing::TempHome;
using testing::write_text_file;

class SettingsStoreTest : public ::testing::Test {
 protected:
  TempHome home;
  // Members are initialised in declaration order, so folder comes after home (it uses home.root())
  // and before facility (whose callback reads it).
  std::filesystem::path folder = home.root() / "appdata";
  // The callback captures this and returns folder at each call, so a test that reassigns folder
  // changes where later opens and saves go.
  SettingsStoreFacility facility{
      [this] { return std::expected<std::filesystem::path, std::string>(folder); }};
};

TEST_F(SettingsStoreTest, OneDocumentPerNameForTheWholeRun) {
  auto first = facility.open("mirelo-settings.json");
  ASSERT_TRUE(first);
  (*first)->set("download_folder", "/x");
  auto again = facility.open("mirelo-settings.json");
  // Equal raw pointers show the second open returns the same held document rather than loading the
  // file again.
  EXPECT_EQ(first->get(), again->get());
  EXPECT_EQ((*again)->get("download_folder"), Json("/x"));
  // set only changes memory; the file is written only by save.
  EXPECT_FALSE(std::filesystem::exists(folder / "mirelo-settings.json"));  // not saved yet
}

TEST_F(SettingsStoreTest, ReadShowsTheHeldValueWhereItLies) {
  auto document = *facility.open("mirelo-settings.json");
  document->set("offline_library", Json::array({1, 2, 3}));
  // read hands its callback a pointer to the held value, or null for a missing key, and returns
  // whatever the callback returns, so returning the pointer exposes the value's address.
  const Json* first = document->read("offline_library", [](const Json* value) { return value; });
  const Json* second = document->read("offline_library", [](const Json* value) { return value; });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);  // the same value each time, not a copy
  EXPECT_EQ(*first, Json::array({1, 2, 3}));
  EXPECT_EQ(document->read("missing", [](const Json* value) { return value; }), nullptr);
  // The callback's result type is free: here it yields a size, 3 for the three-element array.
  EXPECT_EQ(document->read("offline_library", [](const Json* value) { return value->size(); }), 3u);
}

TEST_F(SettingsStoreTest, SaveCreatesTheFolderAndWritesIndentedJson) {
  auto document = *facility.open("mirelo-settings.json");
  document->set("offline_library", Json::array());
  document->set("download_folder", "/home/u/Downloads/Mirelo Zerovo");
  ASSERT_TRUE(document->save());
  // Keys come out in alphabetical order rather than the order they were set, with two-space indent
  // and no trailing newline.
  EXPECT_EQ(read_text_file(folder / "mirelo-settings.json"),
            "{\n  \"download_folder\": \"/home/u/Downloads/Mirelo Zerovo\",\n"
            "  \"offline_library\": []\n}");
}

TEST_F(SettingsStoreTest, LoadsAnExistingFileAndKeepsUnknownKeys) {
  write_text_file(folder / "mirelo-settings.json", R"({"theme":"dark","download_folder":"/d"})");
  auto document = *facility.open("mirelo-settings.json");
  EXPECT_EQ(document->get("theme"), Json("dark"));
  document->set("download_folder", "/e");
  ASSERT_TRUE(document->save());
  auto saved = parse_json(read_text_file(folder / "mirelo-settings.json"));
  // theme was never set through the document, yet the save keeps it because the document began
  // from the file's whole object.
  EXPECT_EQ((*saved)["theme"], "dark");
  EXPECT_EQ((*saved)["download_folder"], "/e");
}

TEST_F(SettingsStoreTest, AnUnparsableFileIsKeptAsideAndReported) {
  const std::string broken = "{\"download_folder\": \"/d\",";
  write_text_file(folder / "mirelo-settings.json", broken);
  std::vector<StoreRecovery> seen;
  facility.set_recovery_hook([&](const StoreRecovery& r) { seen.push_back(r); });
  auto document = facility.open("mirelo-settings.json");
  ASSERT_TRUE(document);
  // An unparsable file does not make open fail; the document starts empty instead.
  EXPECT_EQ((*document)->length(), 0u);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_TRUE(seen[0].kept_as);
  // The broken bytes are kept unchanged in a side file whose name is the store name followed by
  // .unreadable-.
  EXPECT_EQ(read_text_file(*seen[0].kept_as), broken);
  EXPECT_NE(seen[0].kept_as->filename().native().find("mirelo-settings.json.unreadable-"),
            std::string::npos);
  EXPECT_EQ(facility.recoveries().size(), 1u);
  (*document)->set("download_folder", "/new");
  ASSERT_TRUE((*document)->save());
  // Saving a new document over the original name leaves the kept copy as it was.
  EXPECT_EQ(read_text_file(*seen[0].kept_as), broken);
}

TEST_F(SettingsStoreTest, ANonObjectDocumentIsKeptAsideToo) {
  // This text parses, but as an array rather than an object, so it is treated like an unparsable
  // file.
  write_text_file(folder / "mirelo-settings.json", "[1,2]");
  ASSERT_TRUE(facility.open("mirelo-settings.json"));
  ASSERT_EQ(facility.recoveries().size(), 1u);
  EXPECT_TRUE(facility.recoveries()[0].kept_as);
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
  // A folder in place of the file cannot be read by anyone, root included.
  std::filesystem::create_directories(folder / "mirelo-settings.json" / "inside");
  auto document = *facility.open("mirelo-settings.json");
  ASSERT_EQ(facility.recoveries().size(), 1u);
  // kept_as is empty here: an entry that cannot be read is not copied aside.
  EXPECT_FALSE(facility.recoveries()[0].kept_as);
  document->set("b", 2);
  auto saved = document->save();
  ASSERT_FALSE(saved);
  // The refusal names the OS error text together with its number.
  EXPECT_NE(
      saved.error().find("could not be read and is left unchanged: Is a directory (os error 21)"),
      std::string::npos)
      << saved.error();
  // The directory and its contents survive the refused save.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "mirelo-settings.json" / "inside"));
}

TEST_F(SettingsStoreTest, AFailedSaveKeepsTheValueInMemory) {
  // The data folder's parent is a plain file, so the folder cannot be made.
  write_text_file(home.root() / "blocker", "x");
  // This takes effect even though the facility was built earlier, because the callback reads
  // folder at each call.
  folder = home.root() / "blocker" / "appdata";
  auto document = *facility.open("mirelo-settings.json");
  document->set("download_folder", "/d");
  auto saved = document->save();
  ASSERT_FALSE(saved);
  // The error is only the OS text with its number, with nothing added.
  EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
  // Opening the name again returns the same held document, so the unsaved value is still in
  // memory.
  EXPECT_EQ((*facility.open("mirelo-settings.json"))->get("download_folder"), Json("/d"));
}

TEST_F(SettingsStoreTest, NamesMayNotLeaveTheDataFolder) {
  // An absolute path, a leading .., a .. that climbs past the folder, and the empty name all get
  // the same error text.
  for (const char* name : {"/etc/passwd", "../x.json", "a/../../x.json", ""}) {
    auto opened = facility.open(name);
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error(), kStorePathOutsideText);
  }
  // A name with a subfolder is accepted even though neither sub nor the data folder exists yet.
  EXPECT_TRUE(facility.open("sub/other.json"));
}

TEST_F(SettingsStoreTest, AnUnknownDataFolderIsTheStoresError) {
  SettingsStoreFacility homeless([] {
    return std::expected<std::filesystem::path, std::string>(std::unexpected("unknown path"));
  });
  // The callback's own error text becomes open's error unchanged.
  EXPECT_EQ(homeless.open("mirelo-settings.json").error(), "unknown path");
}

TEST_F(SettingsStoreTest, ChangesAreAnnounced) {
  std::vector<std::pair<std::string, std::optional<Json>>> changes;
  facility.set_change_hook(
      [&](const SettingsDocument&, const std::string& key, const std::optional<Json>& value) {
        changes.emplace_back(key, value);
      });
  auto document = *facility.open("s.json");
  document->set("k", 1);
  document->erase("k");
  // Erasing a key that is not there announces nothing, so only two changes are seen.
  document->erase("absent");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].second, Json(1));
  // An erase is announced with an empty optional as the value.
  EXPECT_FALSE(changes[1].second);
}

TEST_F(SettingsStoreTest, ReloadReadsTheFileAgain) {
  auto document = *facility.open("s.json");
  document->set("k", 1);
  write_text_file(folder / "s.json", R"({"other":true})");
  // reload replaces the held values with the file's, so k, which existed only in memory, is gone.
  ASSERT_TRUE(document->reload());
  EXPECT_EQ(document->keys(), std::vector<std::string>{"other"});
}

TEST_F(SettingsStoreTest, AFileNestedTooDeeplyIsKeptAsideLikeAnyUnreadableFile) {
  // Written again, or even copied, such a value would take one stack frame per level.
  const std::string deep =
      "{\"offline_library\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  write_text_file(folder / "mirelo-settings.json", deep);
  auto document = facility.open("mirelo-settings.json");
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)->length(), 0u);
  ASSERT_EQ(facility.recoveries().size(), 1u);
  // Parsing stops at the nesting limit, and the parser's message with its position becomes the
  // recovery reason.
  EXPECT_EQ(facility.recoveries()[0].reason, "recursion limit exceeded at line 1 column 147");
  ASSERT_TRUE(facility.recoveries()[0].kept_as);
  EXPECT_EQ(read_text_file(*facility.recoveries()[0].kept_as), deep);
  // With the deep value left out of memory, the empty document saves.
  EXPECT_TRUE((*document)->save());
}

TEST_F(SettingsStoreTest, AFifoInPlaceOfTheFileIsNeitherWaitedForNorReplaced) {
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::mkfifo((folder / "mirelo-settings.json").c_str(), 0600), 0);
  // Opening must not wait on the FIFO; it is reported as not a regular file.
  auto document = *facility.open("mirelo-settings.json");  // would wait for a writer
  ASSERT_EQ(facility.recoveries().size(), 1u);
  EXPECT_FALSE(facility.recoveries()[0].kept_as);
  // Nothing is copied aside, and the reason is given without a position.
  EXPECT_EQ(facility.recoveries()[0].reason, "not a regular file");
  document->set("b", 2);
  auto saved = document->save();
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("could not be read and is left unchanged: not a regular file"),
            std::string::npos)
      << saved.error();
  // The FIFO is still in place after the refused save.
  EXPECT_TRUE(std::filesystem::is_fifo(folder / "mirelo-settings.json"));
}

TEST_F(SettingsStoreTest, LeftoversOfCutShortSavesGoWhenTheDocumentOpens) {
  // Removed leftovers match exactly: a dot, the document's file name, .tmp- and six letters or
  // digits.
  const std::vector<std::string> leftovers = {".mirelo-settings.json.tmp-Ab3xYz",
                                              ".mirelo-settings.json.tmp-000000"};
  // Each of these breaks that pattern in one way: another file's name, no leading dot, seven
  // characters, or a dash among the six.
  const std::vector<std::string> others = {
      ".prefs.json.tmp-Ab3xYz", "mirelo-settings.json.tmp-Ab3xYz",
      ".mirelo-settings.json.tmp-Ab3xYz7", ".mirelo-settings.json.tmp-Ab3-Yz"};
  for (const auto& name : leftovers)
    write_text_file(folder / name, "{\"half\":");
  for (const auto& name : others)
    write_text_file(folder / name, "x");
  write_text_file(folder / "mirelo-settings.json", R"({"k":1})");
  // Opening the document clears its leftovers, and the file itself still loads.
  auto document = *facility.open("mirelo-settings.json");
  EXPECT_EQ(document->get("k"), Json(1));
  for (const auto& name : leftovers)
    EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
  for (const auto& name : others)
    EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
}

TEST_F(SettingsStoreTest, EveryWayOfWritingANameOpensTheSameDocument) {
  auto plain = *facility.open("mirelo-settings.json");
  plain->set("from", "plain");
  for (const char* name :
       {"./mirelo-settings.json", "././mirelo-settings.json", "sub/../mirelo-settings.json"}) {
    auto other = facility.open(name);
    // A . segment must reach the same document, while the sub/../ form may be refused rather than
    // resolved.
    if (!other) {
      // ".." is refused whatever follows it.
      EXPECT_EQ(other.error(), kStorePathOutsideText) << name;
      continue;
    }
    EXPECT_EQ(other->get(), plain.get()) << name;
  }
  // A doubled slash and a ./ segment in the middle both reach the same held document.
  EXPECT_EQ(facility.open("sub//x.json")->get(), facility.open("sub/./x.json")->get());
}

TEST_F(SettingsStoreTest, ALinkThatLeadsOutOfTheDataFolderIsRefused) {
  const std::filesystem::path outside = home.root() / "outside";
  write_text_file(outside / "victim.json", R"({"keep":true})");
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(outside, folder / "sub");
  std::filesystem::create_symlink(outside / "victim.json", folder / "victim.json");
  std::filesystem::create_symlink("/dev/zero", folder / "zero.json");
  // Links are resolved before a name is accepted: a linked subfolder, a link to an outside file
  // and a link to a device are all refused.
  for (const char* name : {"sub/victim.json", "sub/new.json", "victim.json", "zero.json"}) {
    auto opened = facility.open(name);
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error(), kStorePathOutsideText);
  }
  // The outside file keeps its content and no file was made through the subfolder link.
  EXPECT_EQ(read_text_file(outside / "victim.json"), R"({"keep":true})");
  EXPECT_FALSE(std::filesystem::exists(outside / "new.json"));

  // Links that stay inside are fine, and so is a data folder reached through a link.
  std::filesystem::create_directories(folder / "real");
  std::filesystem::create_symlink(folder / "real", folder / "inner");
  // A link whose target stays inside the folder is accepted.
  EXPECT_TRUE(facility.open("inner/x.json"));
  std::filesystem::create_symlink(folder, home.root() / "appdata-link");
  folder = home.root() / "appdata-link";
  // With the data folder itself reached through a link, a plain name still opens.
  EXPECT_TRUE(facility.open("y.json"));
}

// The program's own file kept elsewhere by the user, as dotfile managers and sync folders do.
class ProgramFileAsALink : public SettingsStoreTest {
 protected:
  std::filesystem::path link() const { return folder / "mirelo-settings.json"; }
  std::filesystem::path kept_folder() const { return home.root() / "dotfiles" / "zerovo"; }
  std::filesystem::path kept() const { return kept_folder() / "settings.json"; }

  // Names in the folder, sorted.
  static std::vector<std::string> names_in(const std::filesystem::path& where) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(where))
      names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ProgramFileAsALink, IsReadThroughTheLinkAndASaveKeepsTheLink) {
  write_text_file(kept(), R"({"download_folder":"/d","theme":"dark"})");
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(kept(), link());
  // Unlike open, open_program_file follows the link out of the data folder.
  auto document = facility.open_program_file("mirelo-settings.json");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ((*document)->get("download_folder"), Json("/d"));
  (*document)->set("download_folder", "/e");
  ASSERT_TRUE((*document)->save());
  // The save writes to the link's target rather than replacing the link with a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(link()));
  EXPECT_EQ(std::filesystem::read_symlink(link()), kept());
  auto saved = parse_json(read_text_file(kept()));
  EXPECT_EQ((*saved)["download_folder"], "/e");
  EXPECT_EQ((*saved)["theme"], "dark");
  // The new content was written beside the file it replaced: nothing else is left there.
  EXPECT_EQ(names_in(kept_folder()), std::vector<std::string>{"settings.json"});
  // The data folder holds only the link, so no temporary file was left there either.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"mirelo-settings.json"});
}

TEST_F(ProgramFileAsALink, RelativeLinksAndLinksToLinksAreFollowedToTheFile) {
  write_text_file(kept(), R"({"k":1})");
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(kept(), home.root() / "middle.json");
  // Resolved from the data folder, this relative link leads to middle.json, which is itself a link
  // to the kept file.
  std::filesystem::create_symlink("../middle.json", link());
  // A save cut short beside the file left its temporary there.
  write_text_file(kept_folder() / ".settings.json.tmp-Ab3xYz", "{\"half\":");
  auto document = *facility.open_program_file("mirelo-settings.json");
  EXPECT_EQ(document->get("k"), Json(1));
  // Leftovers are cleared beside the file the links resolve to, not in the data folder.
  EXPECT_FALSE(std::filesystem::exists(kept_folder() / ".settings.json.tmp-Ab3xYz"));
  document->set("k", 2);
  ASSERT_TRUE(document->save());
  EXPECT_TRUE(std::filesystem::is_symlink(link()));
  EXPECT_TRUE(std::filesystem::is_symlink(home.root() / "middle.json"));
  // Both links survive, and the final file holds the new indented content.
  EXPECT_EQ(read_text_file(kept()), "{\n  \"k\": 2\n}");
}

TEST_F(ProgramFileAsALink, ALinkToAFileNotMadeYetGetsItAtTheFirstSave) {
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(kept_folder());
  std::filesystem::create_symlink(kept(), link());
  auto document = *facility.open_program_file("mirelo-settings.json");
  // A link to a file that does not exist yet opens as an empty document.
  EXPECT_EQ(document->length(), 0u);
  document->set("k", 1);
  ASSERT_TRUE(document->save());
  EXPECT_TRUE(std::filesystem::is_symlink(link()));
  // The first save creates the file at the link's destination and keeps the link.
  EXPECT_EQ(read_text_file(kept()), "{\n  \"k\": 1\n}");
}

TEST_F(ProgramFileAsALink, AnUnparsableFileIsKeptAsideBesideItAndTheLinkStays) {
  write_text_file(kept(), "{broken");
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(kept(), link());
  auto document = *facility.open_program_file("mirelo-settings.json");
  ASSERT_EQ(facility.recoveries().size(), 1u);
  ASSERT_TRUE(facility.recoveries()[0].kept_as);
  // The unparsable file is kept aside in the kept file's own folder, not in the data folder.
  EXPECT_EQ(facility.recoveries()[0].kept_as->parent_path(), kept_folder());
  EXPECT_EQ(read_text_file(*facility.recoveries()[0].kept_as), "{broken");
  document->set("k", 1);
  ASSERT_TRUE(document->save());
  EXPECT_TRUE(std::filesystem::is_symlink(link()));
  EXPECT_EQ(read_text_file(kept()), "{\n  \"k\": 1\n}");
}

TEST_F(ProgramFileAsALink, PagesNamesStillMayNotLeadOut) {
  write_text_file(kept(), R"({"k":1})");
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(kept(), folder / "pages.json");
  // Plain open still refuses a link that leads out of the folder.
  auto opened = facility.open("pages.json");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), kStorePathOutsideText);
}

}  // namespace
}  // namespace zerovo::shell
