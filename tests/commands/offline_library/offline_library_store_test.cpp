// Registering and syncing the offline library against a real settings file.

#include "commands/offline_library_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/handle_invoke.hpp"
#include "offline_test_support.hpp"
#include "shell/json/json_text.hpp"
#include "shell/store/settings_store.hpp"
#include "support/temp_home.hpp"
#include "support/test_shell.hpp"

namespace zerovo::commands {
namespace {

using shell::Json;
using test::entry_json;

// Every test works on a real settings file in a fresh temporary home, through the same dispatcher
// the application uses.
class OfflineLibraryStore : public ::testing::Test {
 protected:
  // Writes a settings file holding `library` under "offline_library" beside another key.
  void seed(std::string_view library) {
    // The whole settings file is replaced, with an extra "other" key beside the library, so tests
    // can check that rewrites keep keys they do not own.
    testing::write_text_file(home_.settings_file(), R"({"other":{"kept":true},"offline_library":)" +
                                                        std::string(library) + "}");
  }
  bool settings_exist() const { return std::filesystem::exists(home_.settings_file()); }
  std::string settings_text() const { return testing::read_text_file(home_.settings_file()); }
  Json settings() const {
    auto value = shell::parse_json(settings_text());
    EXPECT_TRUE(value) << settings_text();
    return value ? *value : Json();
  }
  // Gives the value under offline_library, or a null Json when the key is absent.
  Json stored() const { return settings().value("offline_library", Json()); }

  shell::CommandReply call(std::string command, std::string arguments) {
    auto reply = shell_.call(&commands::handle_invoke, std::move(command), std::move(arguments));
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(shell::CommandReply{false, "<no reply>"});
  }
  static std::string error_json(std::string_view text) {
    std::string out;
    shell::append_json_string(out, text);
    return out;
  }
  // asset_id → title of the stored list.
  std::multimap<std::string, std::string> stored_titles() const {
    // A multimap keeps every element of a repeated asset_id.
    std::multimap<std::string, std::string> titles;
    for (const Json& element : stored()) {
      titles.emplace(element.at("asset_id").get<std::string>(),
                     element.at("title").get<std::string>());
    }
    return titles;
  }

  testing::TempHome home_;
  testing::TestShell shell_;
};

// A successful register replies with the JSON text "null". The entry is stored in object form with
// all ten keys, whatever form the command was given.
TEST_F(OfflineLibraryStore, RegisterIntoFreshStoreSavesOneEntry) {
  const auto reply = call("register_offline_download",
                          R"({"entry":)" + entry_json("a1", "Kick.WAV", R"("bpm":120)") + "}");
  EXPECT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(reply.json_text, "null");

  EXPECT_EQ(shell::to_compact_json(stored()),
            R"([{"asset_id":"a1","bpm":120,"downloaded_at":"2024-01-01T00:00:00Z",)"
            R"("duration_ms":null,"filename":"Kick.WAV","genre":null,"instrument":null,)"
            R"("musical_key":null,"sample_type":null,"title":"t"}])");
  // The file itself shows the members in byte order of their keys.
  const std::string text = settings_text();
  // Each key's first quoted occurrence must come later in the text than the previous key's.
  // asset_id passes against 0 because the text starts with '{'.
  size_t last = 0;
  for (std::string_view key : {"asset_id", "bpm", "downloaded_at", "duration_ms", "filename",
                               "genre", "instrument", "musical_key", "sample_type", "title"}) {
    const size_t at = text.find("\"" + std::string(key) + "\"");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
}

// The array's places 4, 5 and 8 land in instrument, bpm and duration_ms, as read back by
// load_offline_library.
TEST_F(OfflineLibraryStore, RegisterAcceptsTheArrayForm) {
  const auto reply = call("register_offline_download",
                          R"({"entry":["a1","t","k.wav",null,"drums",-5,null,null,900,"d"]})");
  EXPECT_TRUE(reply.ok) << reply.json_text;
  auto loaded = load_offline_library(*shell_.app());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->size(), 1u);
  EXPECT_EQ((*loaded)[0].instrument, "drums");
  EXPECT_EQ((*loaded)[0].bpm, -5);
  EXPECT_EQ((*loaded)[0].duration_ms, 900);
}

TEST_F(OfflineLibraryStore, RegisterRefusesBlankEntriesBeforeOpeningTheStore) {
  // The stored value is broken on purpose: the refusal must come before it is read.
  seed(R"("not a list")");
  const std::string before = settings_text();
  const std::pair<const char*, const char*> blanks[] = {
      {"   ", "kick.wav"},
      {"", "kick.wav"},
      {"a", ""},
      {"a", " \\t\\n"},
      {"\\u3000\\u00a0", "kick.wav"},
      {"a", "\\u2028"},
  };
  for (const auto& [asset_id, filename] : blanks) {
    const auto reply =
        call("register_offline_download", R"({"entry":)" + entry_json(asset_id, filename) + "}");
    EXPECT_FALSE(reply.ok) << asset_id << "/" << filename;
    EXPECT_EQ(reply.json_text, error_json("Invalid offline entry")) << asset_id << "/" << filename;
  }
  // The file must be unchanged byte for byte, which shows the broken stored value was never read
  // or rewritten.
  EXPECT_EQ(settings_text(), before);
}

struct RegisterCase {
  const char* name;
  const char* stored;
  std::string incoming;
  std::vector<std::pair<std::string, std::string>> expected;  // asset_id, title in list order
};

// asset_ids are compared exactly, with no trimming and no case folding. Only the first stored
// entry with an equal id is replaced, in place, and later repeats stay. An id with no match is
// appended at the end.
TEST_F(OfflineLibraryStore, RegisterReplacesTheFirstSameIdentifierOrAppends) {
  const RegisterCase cases[] = {
      {"leading space is another id",
       R"([["a","old","k.wav",null,null,null,null,null,null,""]])",
       entry_json(" a", "k.wav"),
       {{"a", "old"}, {" a", "t"}}},
      {"case is not folded",
       R"([["a","old","k.wav",null,null,null,null,null,null,""]])",
       entry_json("A", "k.wav"),
       {{"a", "old"}, {"A", "t"}}},
      {"first of two replaced in place",
       R"([["a","one","k.wav",null,null,null,null,null,null,""],)"
       R"(["b","two","k.wav",null,null,null,null,null,null,""],)"
       R"(["a","three","k.wav",null,null,null,null,null,null,""]])",
       entry_json("a", "k.wav"),
       {{"a", "t"}, {"b", "two"}, {"a", "three"}}},
      {"new id appended",
       R"([["a","old","k.wav",null,null,null,null,null,null,""]])",
       entry_json("b", "k.wav"),
       {{"a", "old"}, {"b", "t"}}},
  };
  for (const RegisterCase& c : cases) {
    seed(c.stored);
    // seed writes the file behind the store's back, so the settings store is reloaded before the
    // command reads it.
    ASSERT_TRUE(shell_.app()->stores->open("mirelo-settings.json").value()->reload());
    const auto reply = call("register_offline_download", R"({"entry":)" + c.incoming + "}");
    ASSERT_TRUE(reply.ok) << c.name << ": " << reply.json_text;
    std::vector<std::pair<std::string, std::string>> got;
    for (const Json& element : stored()) {
      got.emplace_back(element.at("asset_id").get<std::string>(),
                       element.at("title").get<std::string>());
    }
    EXPECT_EQ(got, c.expected) << c.name;
    // Unrelated settings keys must survive the rewrite unchanged.
    EXPECT_EQ(settings().at("other"), Json::parse(R"({"kept":true})")) << c.name;
  }
}

// A replacement is whole: the stored house, bass, 128 and other values are not kept when the
// incoming entry lacks them, and become null.
TEST_F(OfflineLibraryStore, RegisterReplacesEveryFieldOfTheStoredEntry) {
  seed(R"([["a","old","old.wav","house","bass",128,"Am","loop",5000,"2020"]])");
  const auto reply = call("register_offline_download",
                          R"({"entry":)" + entry_json("a", "new.wav", R"("genre":null)") + "}");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(shell::to_compact_json(stored()),
            R"([{"asset_id":"a","bpm":null,"downloaded_at":"2024-01-01T00:00:00Z",)"
            R"("duration_ms":null,"filename":"new.wav","genre":null,"instrument":null,)"
            R"("musical_key":null,"sample_type":null,"title":"t"}])");
}

// A stored offline_library that is not a list of valid entries fails both register and sync with
// the same text. Neither command writes the file.
TEST_F(OfflineLibraryStore, BrokenStoredLibraryFailsBothCommandsAndChangesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("x")", R"(invalid type: string "x", expected a sequence)"},
      {R"({"a":1})", "invalid type: map, expected a sequence"},
      {"null", "invalid type: null, expected a sequence"},
      {"12", "invalid type: integer `12`, expected a sequence"},
      // A stored element's error is the bare reader text, not wrapped as an argument error.
      {R"([["a","t","k.wav",null,null,null,null,null,null,"d"],{"asset_id":7}])",
       "invalid type: integer `7`, expected a string"},
      {R"([["a","t"]])", "invalid length 2, expected struct OfflineDownloadEntry with 10 elements"},
  };
  for (const auto& [library, error] : cases) {
    seed(library);
    ASSERT_TRUE(shell_.app()->stores->open("mirelo-settings.json").value()->reload());
    const std::string before = settings_text();
    const auto registered =
        call("register_offline_download", R"({"entry":)" + entry_json("b", "k.wav") + "}");
    EXPECT_FALSE(registered.ok) << library;
    EXPECT_EQ(registered.json_text, error_json(error)) << library;
    const auto synced =
        call("sync_offline_downloads", R"({"entries":[)" + entry_json("b", "k.wav") + "]}");
    EXPECT_FALSE(synced.ok) << library;
    EXPECT_EQ(synced.json_text, error_json(error)) << library;
    EXPECT_EQ(settings_text(), before) << library;
  }
}

struct SyncCase {
  const char* name;
  // With nullptr, the settings file is written with only the "other" key.
  const char* stored;  // nullptr: no key
  std::string incoming;
  std::multimap<std::string, std::string> expected;  // asset_id → title
};

// Sync merges the stored list and the incoming list by asset_id, and the later entry wins. Stored
// repeats therefore collapse to the later one, and a later incoming entry beats an earlier one.
// Blank incoming entries are dropped without an error, blank stored entries stay, and stored ids
// missing from the input are never removed. Comparing multimaps checks the contents, not the list
// order.
TEST_F(OfflineLibraryStore, SyncMergesByIdentifierAndNeverRemoves) {
  const SyncCase cases[] = {
      {"empty input collapses stored repeats to the later one",
       R"([["a","first","k.wav",null,null,null,null,null,null,""],)"
       R"(["a","second","k.wav",null,null,null,null,null,null,""]])",
       "[]",
       {{"a", "second"}}},
      {"later incoming wins",
       nullptr,
       "[" + entry_json("b", "k.wav", R"("genre":"x")") +
           R"(,["b","later","k.wav",null,null,null,null,null,null,""]])",
       {{"b", "later"}}},
      {"blank incoming dropped silently",
       R"([["a","kept","k.wav",null,null,null,null,null,null,""]])",
       "[" + entry_json("c", " ") + "," + entry_json("  ", "k.wav") + "]",
       {{"a", "kept"}}},
      {"adds and replaces, keeps the rest",
       R"([["a","old","k.wav",null,null,null,null,null,null,""],)"
       R"(["b","kept","k.wav",null,null,null,null,null,null,""]])",
       "[" + entry_json("a", "k.wav") + "," + entry_json("c", "k.wav") + "]",
       {{"a", "t"}, {"b", "kept"}, {"c", "t"}}},
      {"blank stored entries stay",
       R"([["  ","blank","",null,null,null,null,null,null,""]])",
       "[]",
       {{"  ", "blank"}}},
  };
  for (const SyncCase& c : cases) {
    if (c.stored) {
      seed(c.stored);
    } else {
      testing::write_text_file(home_.settings_file(), R"({"other":{"kept":true}})");
    }
    ASSERT_TRUE(shell_.app()->stores->open("mirelo-settings.json").value()->reload());
    const auto reply = call("sync_offline_downloads", R"({"entries":)" + c.incoming + "}");
    ASSERT_TRUE(reply.ok) << c.name << ": " << reply.json_text;
    EXPECT_EQ(reply.json_text, "null") << c.name;
    EXPECT_EQ(stored_titles(), c.expected) << c.name;
    EXPECT_EQ(settings().at("other"), Json::parse(R"({"kept":true})")) << c.name;
  }
}

// Three entries give two keys, and "a" keeps 3.wav from the later entry.
TEST_F(OfflineLibraryStore, IndexKeepsTheLaterEntryOfEqualIdentifiers) {
  const EntryIndex index = index_entries_by_asset_id(
      {test::entry("a", "1.wav"), test::entry("b", "2.wav"), test::entry("a", "3.wav")});
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.at("a").filename, "3.wav");
  EXPECT_EQ(index.at("b").filename, "2.wav");
}

struct ArgumentCase {
  const char* command;
  std::string arguments;
  const char* error;
};

// Argument errors read "invalid args `key` for command `name`: " followed by the reader text. For
// example, 1e3 is read as a float and is reported as `1000.0`. One bad element fails the whole
// sync list.
TEST_F(OfflineLibraryStore, BadArgumentsAreWrappedAndWriteNothing) {
  const ArgumentCase cases[] = {
      {"register_offline_download", "{}",
       "invalid args `entry` for command `register_offline_download`: command "
       "register_offline_download missing required key entry"},
      {"register_offline_download", R"({"entry":"kick"})",
       R"(invalid args `entry` for command `register_offline_download`: invalid type: string "kick", expected struct OfflineDownloadEntry)"},
      {"register_offline_download", R"({"entry":null})",
       "invalid args `entry` for command `register_offline_download`: invalid type: null, "
       "expected struct OfflineDownloadEntry"},
      {"register_offline_download", R"({"entry":[]})",
       "invalid args `entry` for command `register_offline_download`: invalid length 0, expected "
       "struct OfflineDownloadEntry with 10 elements"},
      {"register_offline_download", R"({"entry":{"asset_id":"a","filename":"k.wav"}})",
       "invalid args `entry` for command `register_offline_download`: missing field `title`"},
      {"register_offline_download", R"({"entry":{"asset_id":"a","bpm":1e3}})",
       "invalid args `entry` for command `register_offline_download`: invalid type: floating "
       "point `1000.0`, expected i32"},
      {"sync_offline_downloads", "{}",
       "invalid args `entries` for command `sync_offline_downloads`: command "
       "sync_offline_downloads missing required key entries"},
      {"sync_offline_downloads", R"({"entries":{}})",
       "invalid args `entries` for command `sync_offline_downloads`: invalid type: map, expected "
       "a sequence"},
      {"sync_offline_downloads", R"({"entries":[)" + entry_json("a", "k.wav") + R"(,"s"]})",
       R"(invalid args `entries` for command `sync_offline_downloads`: invalid type: string "s", expected struct OfflineDownloadEntry)"},
  };
  for (const ArgumentCase& c : cases) {
    const auto reply = call(c.command, c.arguments);
    EXPECT_FALSE(reply.ok) << c.arguments;
    EXPECT_EQ(reply.json_text, error_json(c.error)) << c.arguments;
  }
  // No failed command may create the settings file.
  EXPECT_FALSE(settings_exist());
}

// Syncing an empty list when there is no settings file stores offline_library as an empty array.
TEST_F(OfflineLibraryStore, SyncOfEmptyListCreatesAnEmptyLibrary) {
  const auto reply = call("sync_offline_downloads", R"({"entries":[]})");
  ASSERT_TRUE(reply.ok) << reply.json_text;
  EXPECT_EQ(stored(), Json::array());
}

// Eight threads each register 20 distinct ids while a ninth syncs the id "sync" ten times. Every
// command must succeed, and the final list must hold all 160 registered ids plus "sync".
TEST_F(OfflineLibraryStore, ParallelRegistersLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string id = "id-" + std::to_string(t) + "-" + std::to_string(i);
        auto reply = shell_.call(&commands::handle_invoke, "register_offline_download",
                                 R"({"entry":)" + entry_json(id, id + ".wav") + "}");
        if (!reply || !reply->ok)
          ++failures;
      }
    });
  }
  // Syncs running beside the registers must not drop them either.
  threads.emplace_back([&] {
    for (int i = 0; i < 10; ++i) {
      auto reply = shell_.call(&commands::handle_invoke, "sync_offline_downloads",
                               R"({"entries":[)" + entry_json("sync", "s.wav") + "]}");
      if (!reply || !reply->ok)
        ++failures;
    }
  });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);

  std::set<std::string> ids;
  for (const Json& element : stored())
    ids.insert(element.at("asset_id").get<std::string>());
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kPerThread + 1));
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      EXPECT_TRUE(ids.contains("id-" + std::to_string(t) + "-" + std::to_string(i)));
    }
  }
  // The list's length equals its count of distinct ids, so the repeated syncs replaced "sync"
  // instead of appending copies of it.
  EXPECT_EQ(stored().size(), ids.size());
}

}  // namespace
}  // namespace zerovo::commands
