// The table of the download folder's files by lower-cased name that the offline library's join
// looks entries up in.

#include "commands/folder_name_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zerovo::commands {
namespace {

DownloadFolderFile file(std::string name) {
  return DownloadFolderFile{name, "/dl/" + name, 1, 0};
}

TEST(FolderNameTable, FindsTheLastListedFileOfALowerCasedNameAndMarksItNamed) {
  const std::vector<DownloadFolderFile> listing = {
      file("Kick.WAV"), file("snare.wav"), file("KICK.wav"),
      file("\xC4\xB0ntro.wav"),  // capital I with dot above: lower-cased to i and a combining dot
  };
  FolderNameTable table(listing);
  EXPECT_EQ(table.lowered_name(0), "kick.wav");
  EXPECT_EQ(table.lowered_name(2), "kick.wav");
  EXPECT_EQ(table.lowered_name(3), "i\xCC\x87ntro.wav");
  for (size_t i = 0; i < listing.size(); ++i)
    EXPECT_FALSE(table.is_named(i)) << i;

  EXPECT_EQ(table.claim("kick.wav"), 2u);
  // Both files of the name count as named; the other names do not.
  EXPECT_TRUE(table.is_named(0));
  EXPECT_TRUE(table.is_named(2));
  EXPECT_FALSE(table.is_named(1));
  EXPECT_FALSE(table.is_named(3));
  // Only lower-cased names are looked up, byte for byte.
  EXPECT_EQ(table.claim("Kick.wav"), std::nullopt);
  EXPECT_EQ(table.claim("kick.wav "), std::nullopt);
  EXPECT_EQ(table.claim("i\xCC\x87ntro.wav"), 3u);
  EXPECT_EQ(table.claim(""), std::nullopt);
}

TEST(FolderNameTable, KeepsEveryNameOfALargeListingApart) {
  // Far more names than the smallest table holds, so that the table grows and slots collide.
  std::vector<DownloadFolderFile> listing;
  for (int i = 0; i < 5000; ++i)
    listing.push_back(file("Sample " + std::to_string(i) + ".WAV"));
  FolderNameTable table(listing);
  for (int i = 0; i < 5000; i += 2)
    EXPECT_EQ(table.claim("sample " + std::to_string(i) + ".wav"), static_cast<uint32_t>(i)) << i;
  for (size_t i = 0; i < listing.size(); ++i) {
    EXPECT_EQ(table.is_named(i), i % 2 == 0) << i;
    EXPECT_EQ(table.lowered_name(i), "sample " + std::to_string(i) + ".wav");
  }
  EXPECT_EQ(table.claim("sample 5000.wav"), std::nullopt);
}

TEST(FolderNameTable, AnEmptyListingHasNoNames) {
  FolderNameTable table({});
  EXPECT_EQ(table.claim("a.wav"), std::nullopt);
}

}  // namespace
}  // namespace zerovo::commands
