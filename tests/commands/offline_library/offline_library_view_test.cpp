// The offline library view: the join of entries and listed files, local items, order, the time
// text and the reply's JSON.

#include "commands/offline_library_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "offline_test_support.hpp"
#include "platform/text.hpp"

namespace zerovo::commands {
namespace {

using test::entry;

DownloadFolderFile file(std::string name, int64_t modified_at = 0) {
  return DownloadFolderFile{name, "/dl/" + name, 1, modified_at};
}

// asset_id, path (or "-" when absent) of each item, in order.
std::vector<std::pair<std::string, std::string>> summary(
    const std::vector<OfflineLibraryItem>& items) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const OfflineLibraryItem& item : items) {
    EXPECT_EQ(item.on_disk, item.path.has_value()) << item.entry.asset_id;
    out.emplace_back(item.entry.asset_id, item.path.value_or("-"));
  }
  return out;
}

TEST(FormatUtcTimestamp, CoversTheListingRange) {
  // The latest last-write time a signed 64-bit count of 100 ns since 1601 can hold.
  const int64_t latest =
      (std::numeric_limits<int64_t>::max() - 116'444'736'000'000'000) / 10'000'000;
  const std::pair<int64_t, const char*> cases[] = {
      {std::numeric_limits<int64_t>::min(), "1970-01-01T00:00:00Z"},
      {-1, "1970-01-01T00:00:00Z"},
      {0, "1970-01-01T00:00:00Z"},
      {86'399, "1970-01-01T23:59:59Z"},
      {86'400, "1970-01-02T00:00:00Z"},
      {951'782'400, "2000-02-29T00:00:00Z"},
      {951'868'800, "2000-03-01T00:00:00Z"},
      {4'107'542'400, "2100-03-01T00:00:00Z"},
      {1'714'564'800, "2024-05-01T12:00:00Z"},
      {253'402'300'799, "9999-12-31T23:59:59Z"},
      {253'402'300'800, "10000-01-01T00:00:00Z"},
      {latest, "30828-09-14T02:48:05Z"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(format_utc_timestamp(seconds), text) << seconds;
}

TEST(OfflineLibraryJoin, MatchesByFullLowerCasedName) {
  std::vector<OfflineDownloadEntry> entries = {
      entry("kick", "Kick.WAV", "3"),
      entry("snare-a", "Snare.wav", "2"),
      entry("snare-b", "SNARE.WAV", "2"),
      entry("dotted-i", "\xC4\xB0ntro.wav", "1"),  // capital I with dot above
      entry("composed", "caf\xC3\xA9.wav", "0"),   // precomposed e acute
      entry("missing", "gone.wav", "4"),
  };
  const std::vector<DownloadFolderFile> listing = {
      file("kick.wav"), file("snare.wav"),
      file("i\xCC\x87ntro.wav"),  // i followed by a combining dot above
      file("cafe\xCC\x81.wav"),   // e followed by a combining acute accent
  };
  const auto items = assemble_offline_library(std::move(entries), listing);
  EXPECT_EQ(summary(items), (std::vector<std::pair<std::string, std::string>>{
                                {"missing", "-"},
                                {"kick", "/dl/kick.wav"},
                                {"snare-a", "/dl/snare.wav"},
                                {"snare-b", "/dl/snare.wav"},
                                // No entry names the decomposed file: it is a local item.
                                {"local:cafe\xCC\x81.wav", "/dl/cafe\xCC\x81.wav"},
                                {"dotted-i", "/dl/i\xCC\x87ntro.wav"},
                                {"composed", "-"},
                            }));
  EXPECT_EQ(items[1].entry.filename, "Kick.WAV");
}

TEST(OfflineLibraryJoin, LaterListedFileOfTheSameNameGivesThePath) {
  const std::vector<DownloadFolderFile> listing = {file("Loop.wav", 20), file("loop.WAV", 10)};
  const auto items = assemble_offline_library({entry("e", "LOOP.wav", "x")}, listing);
  EXPECT_EQ(summary(items),
            (std::vector<std::pair<std::string, std::string>>{{"e", "/dl/loop.WAV"}}));
}

TEST(OfflineLibraryJoin, EmptyListingLeavesEveryEntryOffDisk) {
  const auto items =
      assemble_offline_library({entry("a", "a.wav", "1"), entry("b", "b.wav", "2")}, {});
  EXPECT_EQ(summary(items),
            (std::vector<std::pair<std::string, std::string>>{{"b", "-"}, {"a", "-"}}));
}

TEST(OfflineLibraryLocalItems, DescribeUnnamedFiles) {
  const std::vector<DownloadFolderFile> listing = {file("Snare Hit.WAV", 1'714'564'800),
                                                   file("loop.take2.wav", 86'400), file(".wav", 0),
                                                   file("Kick.wav", 5)};
  const auto items = assemble_offline_library({entry("k", "KICK.WAV", "")}, listing);
  ASSERT_EQ(items.size(), 4u);

  const OfflineLibraryItem& snare = items[0];
  EXPECT_EQ(snare.entry.asset_id, "local:snare hit.wav");
  EXPECT_EQ(snare.entry.title, "Snare Hit");
  EXPECT_EQ(snare.entry.filename, "Snare Hit.WAV");
  EXPECT_EQ(snare.entry.downloaded_at, "2024-05-01T12:00:00Z");
  EXPECT_EQ(snare.path, "/dl/Snare Hit.WAV");
  EXPECT_TRUE(snare.on_disk);
  EXPECT_FALSE(snare.entry.genre || snare.entry.instrument || snare.entry.bpm ||
               snare.entry.musical_key || snare.entry.sample_type || snare.entry.duration_ms);

  EXPECT_EQ(items[1].entry.asset_id, "local:loop.take2.wav");
  EXPECT_EQ(items[1].entry.title, "loop.take2");
  EXPECT_EQ(items[1].entry.downloaded_at, "1970-01-02T00:00:00Z");
  EXPECT_EQ(items[2].entry.asset_id, "local:.wav");
  EXPECT_EQ(items[2].entry.title, "");
  EXPECT_EQ(items[2].entry.downloaded_at, "1970-01-01T00:00:00Z");
  // Kick.wav is named by the entry: no local item, and the entry is on disk.
  EXPECT_EQ(items[3].entry.asset_id, "k");
  EXPECT_EQ(items[3].path, "/dl/Kick.wav");
  EXPECT_EQ(title_from_file_name("no stop"), "no stop");
}

TEST(OfflineLibraryLocalItems, NamesEqualAfterLowerCasingEachGetAnItem) {
  const std::vector<DownloadFolderFile> listing = {file("Hat.wav", 7), file("HAT.wav", 7)};
  const auto items = assemble_offline_library({}, listing);
  EXPECT_EQ(summary(items),
            (std::vector<std::pair<std::string, std::string>>{{"local:hat.wav", "/dl/Hat.wav"},
                                                              {"local:hat.wav", "/dl/HAT.wav"}}));
  EXPECT_EQ(items[0].entry.filename, "Hat.wav");
  EXPECT_EQ(items[1].entry.filename, "HAT.wav");
}

TEST(OfflineLibraryOrder, DescendingBytewiseAndStable) {
  // Equal times: entry items first in stored order, then local items in listing order.
  const std::vector<DownloadFolderFile> listing = {file("z.wav", 0), file("y.wav", 0)};
  std::vector<OfflineDownloadEntry> entries = {
      entry("empty", "e.wav", ""),
      entry("epoch-b", "b.wav", "1970-01-01T00:00:00Z"),
      entry("millis", "m.wav", "2024-05-01T12:00:00.000Z"),
      entry("seconds", "s.wav", "2024-05-01T12:00:00Z"),
      entry("epoch-a", "a.wav", "1970-01-01T00:00:00Z"),
      entry("high-byte", "h.wav", "\xC3\xA9"),
      entry("ascii", "x.wav", "~"),
  };
  const auto items = assemble_offline_library(std::move(entries), listing);
  std::vector<std::string> order;
  for (const auto& item : items)
    order.push_back(item.entry.asset_id);
  EXPECT_EQ(order, (std::vector<std::string>{"high-byte", "ascii", "seconds", "millis", "epoch-b",
                                             "epoch-a", "local:z.wav", "local:y.wav", "empty"}));
}

TEST(OfflineLibraryOrder, StampsThatDifferPastTheirFirstBytesOrNulBytes) {
  // Stamps alike in their first 24 bytes, and stamps that differ only by a NUL byte or by
  // their length, are ordered by their whole texts; equal ones keep their order.
  using namespace std::string_literals;
  std::vector<OfflineDownloadEntry> entries = {
      entry("long-1", "a.wav", "2024-05-01T12:00:00.000001Z"),
      entry("long-3", "b.wav", "2024-05-01T12:00:00.000003Z"),
      entry("nul", "c.wav", "2024\0"s),
      entry("long-2", "d.wav", "2024-05-01T12:00:00.000002Z"),
      entry("short", "e.wav", "2024"),
      entry("long-3b", "f.wav", "2024-05-01T12:00:00.000003Z"),
      entry("nul-nul", "g.wav", "2024\0\0"s),
  };
  const auto items = assemble_offline_library(std::move(entries), {});
  std::vector<std::string> order;
  for (const auto& item : items)
    order.push_back(item.entry.asset_id);
  EXPECT_EQ(order, (std::vector<std::string>{"long-3", "long-3b", "long-2", "long-1", "nul-nul",
                                             "nul", "short"}));
}

// The join and order written plainly, step by step, with node-based tables and the library's
// sort: lower-cased listed name → the last such file's path; one item per entry with that path;
// then one local item per listed file whose lower-cased name no entry has.
std::vector<OfflineLibraryItem> joined_step_by_step(
    std::vector<OfflineDownloadEntry> entries, const std::vector<DownloadFolderFile>& listing) {
  std::unordered_map<std::string, std::string> paths;
  for (const DownloadFolderFile& listed : listing)
    paths.insert_or_assign(platform::lowercase_full(listed.filename), listed.path);
  std::vector<OfflineLibraryItem> items;
  std::unordered_set<std::string> named;
  for (OfflineDownloadEntry& entry : entries) {
    OfflineLibraryItem item;
    item.entry = std::move(entry);
    std::string lowered = platform::lowercase_full(item.entry.filename);
    if (const auto found = paths.find(lowered); found != paths.end())
      item.path = found->second;
    item.on_disk = item.path.has_value();
    named.insert(std::move(lowered));
    items.push_back(std::move(item));
  }
  for (const DownloadFolderFile& listed : listing) {
    std::string lowered = platform::lowercase_full(listed.filename);
    if (!named.contains(lowered))
      items.push_back(
          make_local_library_item(listed, lowered, format_utc_timestamp(listed.modified_at)));
  }
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return b.entry.downloaded_at < a.entry.downloaded_at;
  });
  return items;
}

TEST(OfflineLibraryJoin, LargeLibraryMatchesTheStepByStepJoin) {
  // Thousands of names from a small pool, in mixed case, so that names repeat among the files
  // and the entries, many entries share a file, and time stamps tie.
  const std::vector<std::string> pool = {"Kick",         "kick",          "SNARE", "Hat",
                                         "\xC4\xB0ntro", "i\xCC\x87ntro", "Loop"};
  std::vector<DownloadFolderFile> listing;
  std::vector<OfflineDownloadEntry> entries;
  uint32_t seed = 12345;
  const auto next = [&seed] { return (seed = seed * 1'103'515'245u + 12'345u) >> 8; };
  for (int i = 0; i < 6000; ++i) {
    const std::string name = pool[next() % pool.size()] + std::to_string(next() % 2500) + ".wav";
    if (i % 2 == 0) {
      listing.push_back(file(name, static_cast<int64_t>(next() % 50) * 86'400));
    } else {
      entries.push_back(entry("asset-" + std::to_string(i), name,
                              format_utc_timestamp(static_cast<int64_t>(next() % 50) * 86'400)));
    }
  }
  const auto expected = joined_step_by_step(entries, listing);
  const auto items = assemble_offline_library(entries, listing);
  ASSERT_EQ(summary(items), summary(expected));
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(items[i].entry.filename, expected[i].entry.filename) << i;
  // Some files were named by entries and some were not.
  EXPECT_GT(items.size(), entries.size());
  EXPECT_LT(items.size(), entries.size() + listing.size());
}

TEST(OfflineLibraryJoin, LocalItemsWithStampsLongerThanTheSortedHeadMatchTheStepByStepJoin) {
  // Times in a ten-digit year give stamps of 26 bytes whose seconds lie past the first 24:
  // files and entries of the same minute are put in order by their whole stamps, the local
  // items' stamps included.
  const int64_t base = int64_t{31'556'952} * 1'000'000'000;
  ASSERT_GT(format_utc_timestamp(base).size(), 24u);
  std::vector<DownloadFolderFile> listing;
  std::vector<OfflineDownloadEntry> entries;
  for (int i = 0; i < 200; ++i)
    listing.push_back(file("f" + std::to_string(i) + ".wav", base + i * 7 % 13));
  for (int i = 0; i < 120; ++i) {
    entries.push_back(entry("asset-" + std::to_string(i), "F" + std::to_string(i * 3) + ".WAV",
                            format_utc_timestamp(base + i * 5 % 13)));
  }
  const auto expected = joined_step_by_step(entries, listing);
  const auto items = assemble_offline_library(entries, listing);
  ASSERT_EQ(summary(items), summary(expected));
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].entry.downloaded_at, expected[i].entry.downloaded_at) << i;
    EXPECT_EQ(items[i], expected[i]) << i;
  }
}

TEST(OfflineLibraryEncode, WritesTwelveKeysCompactly) {
  OfflineLibraryItem full;
  full.entry.asset_id = "a\"1";
  full.entry.title = "T\\";
  full.entry.filename = "K.wav";
  full.entry.genre = "g";
  full.entry.instrument = "i";
  full.entry.bpm = -120;
  full.entry.musical_key = "";
  full.entry.sample_type = "s";
  full.entry.duration_ms = 2147483647;
  full.entry.downloaded_at = "d";
  full.path = "/p/K.wav";
  full.on_disk = true;
  OfflineLibraryItem bare;
  bare.entry.filename = "\xC3\xA9\n.wav";
  EXPECT_EQ(encode_library_items({full, bare}),
            R"([{"asset_id":"a\"1","title":"T\\","filename":"K.wav","genre":"g","instrument":"i",)"
            R"("bpm":-120,"musical_key":"","sample_type":"s","duration_ms":2147483647,)"
            R"("downloaded_at":"d","path":"/p/K.wav","on_disk":true},)"
            R"({"asset_id":"","title":"","filename":"é\n.wav","genre":null,"instrument":null,)"
            R"("bpm":null,"musical_key":null,"sample_type":null,"duration_ms":null,)"
            R"("downloaded_at":"","path":null,"on_disk":false}])");
  EXPECT_EQ(encode_library_items({}), "[]");
}

}  // namespace
}  // namespace zerovo::commands
