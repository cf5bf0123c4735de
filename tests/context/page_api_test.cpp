#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "context_fixture.hpp"

namespace zerovo::context {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::shared_context;

const char* const kPlugins[] = {"dialog", "opener", "process", "store", "updater"};

TEST(PageApiScripts, SixTextsInOrderEachEndingWithALineBreak) {
  const auto& scripts = shared_context().page_api_scripts;
  ASSERT_EQ(scripts.size(), 6u);
  const fs::path dir = ZEROVO_TEST_PAGE_API_DIR;
  EXPECT_EQ(scripts[0], read_file(dir / "core.js"));
  EXPECT_NE(scripts[0].find("__ZEROVO__"), std::string_view::npos);
  for (size_t i = 0; i < 5; ++i) {
    const std::string name = kPlugins[i];
    EXPECT_EQ(scripts[i + 1], read_file(dir / (name + ".js"))) << name;
    EXPECT_NE(scripts[i + 1].find("'plugin:" + name + "|'"), std::string_view::npos) << name;
  }
  for (std::string_view s : scripts) {
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), '\n');
  }
}

// Runs the embedded texts in a JavaScript engine when one is on the machine (node); the shell's
// own end-to-end tests run them in the real webview.
TEST(PageApiScripts, PluginTextsChangeNothingWithoutTheGlobalObject) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no JavaScript engine (node) on this machine";
  }
  const auto& scripts = shared_context().page_api_scripts;
  const fs::path dir = fs::temp_directory_path() / ("zerovo-page-api-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (size_t i = 0; i < scripts.size(); ++i) {
    std::ofstream(dir / (std::to_string(i) + ".js")) << scripts[i];
  }
  std::ofstream(dir / "run.js") << R"JS(
const fs = require('fs'), vm = require('vm'), path = require('path');
const text = (i) => fs.readFileSync(path.join(__dirname, i + '.js'), 'utf8');
const bare = {}; bare.window = bare; vm.createContext(bare);
for (let i = 1; i < 6; i++) vm.runInContext(text(i), bare);
const calls = [];
const full = { TextDecoder, fetch: async (url, init) => { calls.push([url, init]);
  return { ok: true, headers: new Headers({ 'Content-Type': 'application/json' }),
           text: async () => '"done"',
           arrayBuffer: async () => new TextEncoder().encode('"done"').buffer }; } };
full.window = full; vm.createContext(full);
for (let i = 0; i < 6; i++) vm.runInContext(text(i), full);
const api = full.__ZEROVO__;
full.__ZEROVO__ = null;
// A page that replaces fetch later never sees the page API's requests (nor the key they carry).
const pageFetches = [];
full.fetch = async (...args) => { pageFetches.push(args); throw 'not this one'; };
api.store.set({ key: 'k', value: 1 }).then((answer) => {
  const out = { bare: Object.keys(bare), members: Object.keys(api), still: full.__ZEROVO__ === api,
    url: calls[0][0], body: calls[0][1].body, type: calls[0][1].headers['Content-Type'], answer,
    key: calls[0][1].headers['X-Zerovo-Call'], pageFetches: pageFetches.length,
    prototypes: [calls[0][1], calls[0][1].headers].map((o) => Object.getPrototypeOf(o)) };
  console.log(JSON.stringify(out));
});
)JS";
  const std::string command =
      "node " + (dir / "run.js").string() + " > " + (dir / "out.json").string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir / "out.json");
  auto out = nlohmann::json::parse(read_file(dir / "out.json"), nullptr, false);
  fs::remove_all(dir);
  ASSERT_FALSE(out.is_discarded());
  EXPECT_EQ(out["bare"], nlohmann::json::array({"window"}));
  // The shell's object first; each plugin adds its one member.
  ASSERT_TRUE(out["members"].is_array());
  EXPECT_EQ(out["members"][0], "core");
  for (const char* plugin : kPlugins) {
    EXPECT_NE(std::find(out["members"].begin(), out["members"].end(), plugin), out["members"].end())
        << plugin;
  }
  EXPECT_EQ(out["still"], true);
  EXPECT_EQ(out["url"], "zerovo://ipc/plugin%3Astore%7Cset");
  EXPECT_EQ(out["body"], R"({"key":"k","value":1})");
  EXPECT_EQ(out["type"], "application/json");
  EXPECT_EQ(out["answer"], "done");
  EXPECT_EQ(out["key"], "@ZEROVO_CALL_KEY@") << "the shell writes this run's key there";
  EXPECT_EQ(out["pageFetches"], 0);
  EXPECT_EQ(out["prototypes"], nlohmann::json::array({nullptr, nullptr}));
}

}  // namespace
}  // namespace zerovo::context
