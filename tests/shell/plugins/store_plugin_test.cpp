// The settings-store plugin's page commands over the real settings-store facility, with store
// files in a temporary home.

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/handle_invoke.hpp"
#include "plugin_call.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/store/settings_store.hpp"
#include "shell/store/webview_data.hpp"
#include "support/temp_home.hpp"

namespace zerovo {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::call_plugin;
using testing::read_text_file;
using testing::write_text_file;

// Each test starts with a fresh temporary home and a store plugin. SetUp asserts that initialize
// succeeded, so the tests can send commands at once.
class StorePlugin : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plugin->initialize(Json(), shell.app()).has_value()); }

  testing::PluginAnswer call(const std::string& command, const Json& args) {
    return call_plugin(shell, *plugin, command, args.dump());
  }
  // ok expects a handled, successful reply and returns its parsed value. error expects a handled
  // failure and returns the error string, or the raw reply text when that is not a JSON string.
  Json ok(const std::string& command, const Json& args) {
    auto answer = call(command, args);
    EXPECT_TRUE(answer.handled) << command;
    EXPECT_TRUE(answer.reply.ok) << command << ": " << answer.reply.json_text;
    return answer.value();
  }
  std::string error(const std::string& command, const Json& args) {
    auto answer = call(command, args);
    EXPECT_TRUE(answer.handled) << command;
    EXPECT_FALSE(answer.reply.ok) << command << " answered " << answer.reply.json_text;
    return answer.value().is_string() ? answer.value().get<std::string>() : answer.reply.json_text;
  }
  // Change events are posted to the event loop, so it is drained first; otherwise events from the
  // last command might not be recorded yet.
  std::vector<std::pair<std::string, Json>> events() {
    testing::drain_event_loop(shell);
    return shell.events().events();
  }

  testing::TempHome home;
  testing::TestShell shell;
  std::unique_ptr<shell::Plugin> plugin = shell::store_plugin_init();
};

TEST_F(StorePlugin, KeyCommandsWorkOnTheLoadedDocumentAndSaveWritesTheFile) {
  // load answers an unsigned resource id, and every other key command addresses the document
  // through that `rid`.
  const Json rid = ok("load", {{"path", "prefs.json"}});
  ASSERT_TRUE(rid.is_number_unsigned());
  EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "volume"}, {"value", 0.5}}), Json());
  EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "theme"}, {"value", {{"dark", true}}}}), Json());
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "volume"}}), 0.5);
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "absent"}}), Json());
  EXPECT_EQ(ok("has", {{"rid", rid}, {"key", "theme"}}), true);
  EXPECT_EQ(ok("has", {{"rid", rid}, {"key", "absent"}}), false);
  // The answers are ordered by key rather than by insertion. "volume" was set first, yet "theme"
  // comes first in keys, values and entries.
  EXPECT_EQ(ok("keys", {{"rid", rid}}), Json::array({"theme", "volume"}));
  EXPECT_EQ(ok("values", {{"rid", rid}}), Json::array({{{"dark", true}}, 0.5}));
  EXPECT_EQ(ok("entries", {{"rid", rid}}),
            Json::array({Json::array({"theme", {{"dark", true}}}), Json::array({"volume", 0.5})}));
  EXPECT_EQ(ok("length", {{"rid", rid}}), 2);

  // Store paths are taken relative to the home's app data folder.
  const fs::path file = home.app_data() / "prefs.json";
  EXPECT_FALSE(fs::exists(file)) << "nothing is written before save";
  EXPECT_EQ(ok("save", {{"rid", rid}}), Json());
  // save writes the whole document as JSON indented by two spaces.
  EXPECT_EQ(read_text_file(file), Json({{"theme", {{"dark", true}}}, {"volume", 0.5}}).dump(2));

  // delete answers whether the key was there: true the first time, false once it is gone.
  EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "volume"}}), true);
  EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "volume"}}), false);
  EXPECT_EQ(ok("clear", {{"rid", rid}}), Json());
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
}

TEST_F(StorePlugin, LoadGivesOneIdPerFileAndGetStoreFindsOnlyLoadedFiles) {
  // get_store only finds an id for a path that has been loaded; it answers null otherwise and does
  // not load the path.
  EXPECT_EQ(ok("get_store", {{"path", "a.json"}}), Json());
  const Json a = ok("load", {{"path", "a.json"}});
  const Json b = ok("load", {{"path", "sub/b.json"}});
  EXPECT_NE(a, b);
  // Loading the same path again gives the same id, not a second document.
  EXPECT_EQ(ok("load", {{"path", "a.json"}}), a);
  EXPECT_EQ(ok("get_store", {{"path", "a.json"}}), a);
  EXPECT_EQ(ok("get_store", {{"path", "sub/b.json"}}), b);

  ok("set", {{"rid", b}, {"key", "k"}, {"value", 1}});
  ok("save", {{"rid", b}});
  // Saving creates the missing "sub" folder.
  EXPECT_TRUE(fs::exists(home.app_data() / "sub" / "b.json"));

  // An id that no load returned is refused with a message naming it.
  EXPECT_EQ(error("get", {{"rid", 999}, {"key", "k"}}),
            "no store is loaded under the resource id 999");
}

TEST_F(StorePlugin, DefaultsFillMissingKeysAndResetReturnsToThem) {
  write_text_file(home.app_data() / "d.json", R"({"kept": "from file"})");
  // File values win over defaults, which only fill keys the file lacks. Here "kept" stays "from
  // file" while "n" comes from the defaults as 3.
  const Json rid = ok("load", {{"path", "d.json"}, {"defaults", {{"kept", "default"}, {"n", 3}}}});
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "kept"}}), "from file");
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "n"}}), 3);

  ok("set", {{"rid", rid}, {"key", "extra"}, {"value", true}});
  // reset drops both the file's values and later sets. Only the defaults remain, so "kept" becomes
  // "default" and "extra" is gone.
  EXPECT_EQ(ok("reset", {{"rid", rid}}), Json());
  EXPECT_EQ(ok("entries", {{"rid", rid}}),
            Json::array({Json::array({"kept", "default"}), Json::array({"n", 3})}));
}

TEST_F(StorePlugin, ReloadReplacesMemoryWithTheFile) {
  const Json rid = ok("load", {{"path", "r.json"}});
  ok("set", {{"rid", rid}, {"key", "unsaved"}, {"value", 1}});
  // The file is changed behind the store's back, after the unsaved set; reload takes the file and
  // drops "unsaved".
  write_text_file(home.app_data() / "r.json", R"({"on disk": 2})");
  EXPECT_EQ(ok("reload", {{"rid", rid}}), Json());
  EXPECT_EQ(ok("keys", {{"rid", rid}}), Json::array({"on disk"}));

  // A reload of text that is not JSON fails and leaves the in-memory document as it was.
  write_text_file(home.app_data() / "r.json", "{not json");
  EXPECT_FALSE(error("reload", {{"rid", rid}}).empty());
  EXPECT_EQ(ok("keys", {{"rid", rid}}), Json::array({"on disk"})) << "a failed reload keeps memory";
}

TEST_F(StorePlugin, StoreNamesThatLeaveTheDataFolderAreRefused) {
  const std::string outside = home.root().string() + "/outside.json";
  // The four paths are absolute, parent-relative, climbing out through "sub", and bare "..". load
  // and get_store refuse each of them with the same text.
  for (const std::string& path : {outside, std::string("../outside.json"),
                                  std::string("sub/../../outside.json"), std::string("..")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(error("load", {{"path", path}}), shell::kStorePathOutsideText);
    EXPECT_EQ(error("get_store", {{"path", path}}), shell::kStorePathOutsideText);
  }
  // Refused paths create nothing, neither beside the home root nor in the data folder's parent.
  EXPECT_FALSE(fs::exists(home.root() / "outside.json"));
  EXPECT_FALSE(fs::exists(home.home() / ".local" / "share" / "outside.json"));
}

TEST_F(StorePlugin, NamesOfTheWebviewsOwnDataAreRefusedAndTheirFilesKept) {
  // What earlier versions let WebKit keep in the store's folder, left there.
  const std::vector<std::pair<std::string, std::string>> left = {
      {"hsts-storage.sqlite", std::string("SQLite format 3\0", 16)},
      {"storage/salt", "0123456789abcdef"},
      {"mediakeys/v1/salt", "fedcba9876543210"},
  };
  for (const auto& [name, bytes] : left)
    write_text_file(home.app_data() / name, bytes);
  for (const auto& [name, bytes] : left) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error("load", {{"path", name}}), shell::kStoreWebviewDataText);
    EXPECT_EQ(error("get_store", {{"path", name}}), shell::kStoreWebviewDataText);
    // A "./" prefix does not get past the check, and a file under "databases/indexeddb" is refused
    // as well. "storage.json" and "mine/storage/a.json" still load, so a name is refused by its
    // place in the data folder, not by containing a word such as "storage".
    EXPECT_EQ(error("load", {{"path", "./" + name}}), shell::kStoreWebviewDataText);
  }
  EXPECT_EQ(error("load", {{"path", "databases/indexeddb/x.json"}}), shell::kStoreWebviewDataText);
  for (const auto& [name, bytes] : left)
    EXPECT_EQ(read_text_file(home.app_data() / name), bytes) << name;
  // Refused loads change nothing, so no change event is posted.
  EXPECT_TRUE(shell.events().events().empty());
  // Other names, the settings file among them, open as before.
  for (const char* name : {"mirelo-settings.json", "storage.json", "mine/storage/a.json"})
    EXPECT_TRUE(ok("load", {{"path", name}}).is_number_unsigned()) << name;
}

TEST_F(StorePlugin, ArgumentsOfTheWrongShapeAreRefusedWithTheirKey) {
  const Json rid = ok("load", {{"path", "x.json"}});
  struct Case {
    const char* command;
    Json args;
    const char* expected;
  };
  // Each error names the argument key and the command as "plugin:store|<command>". A rid must be
  // an unsigned integer ("u53"), so both the string "1" and -1 are refused, and set needs `value`
  // even when key and rid are good.
  const Case cases[] = {
      {"load", Json::object(),
       "invalid args `path` for command `plugin:store|load`: command "
       "plugin:store|load missing required key path"},
      {"load",
       {{"path", 5}},
       "invalid args `path` for command `plugin:store|load`: invalid type: "
       "integer `5`, expected a string"},
      {"get",
       {{"rid", "1"}, {"key", "k"}},
       "invalid args `rid` for command `plugin:store|get`: "
       "invalid type: string \"1\", expected u53"},
      {"get",
       {{"rid", -1}, {"key", "k"}},
       "invalid args `rid` for command `plugin:store|get`: "
       "invalid value: integer `-1`, expected u53"},
      {"set",
       {{"rid", rid}, {"key", "k"}},
       "invalid args `value` for command `plugin:store|set`: "
       "command plugin:store|set missing required key value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(error(c.command, c.args), c.expected);
  }
  // The store plugin does not handle open_path, so the call is not handled at all.
  EXPECT_FALSE(call("open_path", Json::object()).handled) << "not a store command";
}

TEST_F(StorePlugin, AValueNestedTooDeeplyIsRefusedWithTheReadersError) {
  const Json rid = ok("load", {{"path", "deep.json"}});
  // 100,000 nested brackets are far beyond the depth the argument reader accepts.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string prefix = "{\"rid\":" + rid.dump() + ",\"key\":\"k\",\"value\":";
  auto answer = call_plugin(shell, *plugin, "set", prefix + deep + "}");
  ASSERT_TRUE(answer.handled);
  EXPECT_FALSE(answer.reply.ok);
  // The whole text is read before any key; the error names the argument that did not read,
  // not `rid`, which the command reads first.
  EXPECT_EQ(answer.value(),
            "invalid args `value` for command `plugin:store|set`: recursion limit "
            "exceeded at line 1 column " +
                std::to_string(prefix.size() + 128));
  answer = call_plugin(shell, *plugin, "load",
                       "{\"path\":\"deep.json\",\"defaults\":{\"k\":" + deep + "}}");
  EXPECT_FALSE(answer.reply.ok);
  EXPECT_TRUE(answer.value().get<std::string>().starts_with(
      "invalid args `defaults` for command `plugin:store|load`: recursion limit exceeded at line 1 "
      "column "))
      << answer.value();
  // Neither the failed set nor the failed load changed the document; it is still empty.
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
  // The deepest value that reads is stored and written like any other.
  Json nested = Json::array();
  // Starting from an empty array and wrapping it 126 times gives 127 nested arrays, one fewer than
  // the 128 opening brackets at which the reader stopped above.
  for (int level = 1; level < 127; ++level)
    nested = Json::array({nested});
  ok("set", {{"rid", rid}, {"key", "k"}, {"value", nested}});
  ok("save", {{"rid", rid}});
  // After the save, get still returns the same nested structure.
  EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "k"}}), nested);
}

TEST_F(StorePlugin, EveryChangeIsAnnouncedOnTheEventLoop) {
  const Json rid = ok("load", {{"path", "e.json"}});
  ok("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  ok("delete", {{"rid", rid}, {"key", "a"}});
  ok("delete", {{"rid", rid}, {"key", "a"}});  // nothing removed, nothing announced
  const auto seen = events();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, "store://change");
  EXPECT_EQ(
      seen[0].second,
      Json(
          {{"path", "e.json"}, {"resourceId", rid}, {"key", "a"}, {"value", 1}, {"exists", true}}));
  EXPECT_EQ(seen[1].second, Json({{"path", "e.json"},
                                  {"resourceId", rid},
                                  {"key", "a"},
                                  {"value", nullptr},
                                  {"exists", false}}));
}

TEST_F(StorePlugin, TheSettingsFileIsSharedWithTheCommands) {
  // A page may set the download folder through the store; the commands then see it, and a
  // change made by a command is announced too (without a resource id until a page loads it).
  ASSERT_TRUE(shell.call(&commands::handle_invoke, "get_download_folder")->ok);
  auto seen = events();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second["path"], "mirelo-settings.json");
  EXPECT_EQ(seen[0].second["resourceId"], Json());
  EXPECT_EQ(seen[0].second["value"], home.default_download_folder().string());

  const Json rid = ok("load", {{"path", "mirelo-settings.json"}});
  const std::string chosen = (home.root() / "from page").string();
  // No save follows this set, yet the command sees the chosen folder, so the page's store and the
  // commands work on one in-memory settings document.
  ok("set", {{"rid", rid}, {"key", "download_folder"}, {"value", chosen}});
  const auto answer = shell.call(&commands::handle_invoke, "get_download_folder");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->json_text, Json(chosen).dump());
}

}  // namespace
}  // namespace zerovo
