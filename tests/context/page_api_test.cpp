/*
 * Checks the page-API texts that the shared context embeds, first as text and then as running
 * code. with_origin_check rebuilds a script the way the build embeds it, so the first test can
 * compare the embedded texts with the sources. The other two tests run the texts in node through
 * run_page_api_in_node, each with a page world and a channel world sharing one event target. One
 * checks that only the channel's world fetches, and only for allowed origins. The other checks
 * that short calls travel as posted messages, and how each reply form becomes a result or a
 * refusal.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "context_fixture.hpp"
#include "page_api_in_node.hpp"
#include "shell/channel/call_key.hpp"

namespace zerovo::context {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::shared_context;

// These are the members the plugin texts must each add next to core; the exact order is checked
// separately.
const char* const kPlugins[] = {"dialog", "opener", "process", "store", "updater"};

// A script as the build embeds it: its origin-check line replaced by origin_check.js, each
// line of it indented as the line was.
std::string with_origin_check(const fs::path& script) {
  const fs::path dir = ZEROVO_TEST_PAGE_API_DIR;
  const std::string check = read_file(dir / "origin_check.js");
  const std::string text = read_file(script);
  // The marker must be a whole line with a two-space indent and a trailing newline. A script
  // without that exact line comes back unchanged.
  const std::string line = "  @ZEROVO_ORIGIN_CHECK@\n";
  const size_t at = text.find(line);
  if (at == std::string::npos)
    return text;
  std::string indented;
  // end is one past each newline, so a line holding only its newline (end - start == 1) stays
  // unindented. For example, "a\n\nb\n" becomes "  a\n", "\n", "  b\n".
  for (size_t start = 0; start < check.size();) {
    const size_t end = check.find('\n', start) + 1;
    if (end - start > 1)
      indented += "  ";
    indented += check.substr(start, end - start);
    start = end;
  }
  // The marker line, newline included, is cut out and the indented check goes in its place.
  return text.substr(0, at) + indented + text.substr(at + line.size());
}

// The order is core.js (with the check spliced in), then plugins.js, then updater.js;
// run_page_api_in_node writes them as 0.js, 1.js and 2.js.
TEST(PageApiScripts, ThreeTextsInOrderEachEndingWithALineBreak) {
  const auto& scripts = shared_context().page_api_scripts;
  ASSERT_EQ(scripts.size(), 3u);
  const fs::path dir = ZEROVO_TEST_PAGE_API_DIR;
  // Only core.js takes the origin check among the page texts. plugins.js and updater.js are
  // embedded exactly as they are in the source.
  EXPECT_EQ(scripts[0], with_origin_check(dir / "core.js"));
  EXPECT_NE(scripts[0].find("__ZEROVO__"), std::string_view::npos);
  EXPECT_EQ(scripts[1], read_file(dir / "plugins.js"));
  EXPECT_EQ(scripts[2], read_file(dir / "updater.js"));
  for (std::string_view s : scripts) {
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), '\n');
    // The call key is written only into the channel's script, which runs in a world of its own.
    EXPECT_EQ(s.find("@ZEROVO_CALL_KEY@"), std::string_view::npos);
    EXPECT_EQ(s.find("@ZEROVO_ORIGIN_CHECK@"), std::string_view::npos);
  }
  // The channel text keeps its call-key marker inside single quotes, where with_call_key later
  // writes the key as a string literal.
  const std::string_view channel = shared_context().page_api_channel_script;
  EXPECT_EQ(channel, with_origin_check(dir / "channel.js"));
  EXPECT_NE(channel.find("'@ZEROVO_CALL_KEY@'"), std::string_view::npos);
  EXPECT_EQ(channel.find("@ZEROVO_ORIGIN_CHECK@"), std::string_view::npos);
  // Both halves take the same origin check, which holds the list the shell writes in.
  for (std::string_view half : {channel, scripts[0]}) {
    // Both texts must define the same check function and still carry the origins marker for the
    // shell to fill in.
    EXPECT_NE(half.find("function originAllowed(origin)"), std::string_view::npos);
    EXPECT_NE(half.find("@ZEROVO_PAGE_ORIGINS@"), std::string_view::npos);
  }
}

// Runs the embedded texts in a JavaScript engine when one is on the machine (node): the page's
// world and the channel's world each in a context of their own, joined by a document on which
// events carry structured clones, as WebKit's worlds are. The shell's own end-to-end tests run
// them in the real webview.
TEST(PageApiScripts, TheChannelsWorldAloneSendsAndOnlyToAllowedOrigins) {
  // Without node the script cannot run at all, so the test is skipped.
  if (!testing::node_available()) {
    GTEST_SKIP() << "no JavaScript engine (node) on this machine";
  }
  // The origins allow the local origin plus https on *.example at port 8443. The page world's own
  // fetch records its calls and throws, so any fetch from it would show. The bare context runs
  // only texts 1 and 2, without core. Each origin in the refused list differs from the pattern in
  // exactly one part: scheme, port, a missing subdomain, or being null. The local API is set to
  // null afterwards, to check that the property cannot be replaced. store.set is called first, so
  // it becomes calls[0].
  const auto run = testing::run_page_api_in_node(
      "page-api", R"({"local":true,"remote":[["https","*.example","8443"]]})", R"JS(
const fs = require('fs'), vm = require('vm'), path = require('path');
const text = (name) => fs.readFileSync(path.join(__dirname, name + '.js'), 'utf8');
// One document, seen from two worlds: a detail crosses as a structured clone.
function worlds(origin) {
  const shared = new EventTarget();
  const side = () => ({
    addEventListener: (type, f) => shared.addEventListener(type, f),
    dispatchEvent: (e) => shared.dispatchEvent(
      new CustomEvent(e.type, { detail: structuredClone(e.detail), cancelable: e.cancelable })),
  });
  const calls = [];
  const channel = { origin, document: side(), CustomEvent, TextEncoder, TextDecoder,
    crypto, Headers, fetch: async (url, init) => { calls.push([url, init]);
      return { ok: true, headers: new Headers({ 'Content-Type': 'application/json' }),
               arrayBuffer: async () => new TextEncoder().encode('"done"').buffer }; } };
  channel.window = channel.self = channel; vm.createContext(channel);
  const page = { origin, document: side(), CustomEvent };
  page.window = page.self = page; vm.createContext(page);
  const pageFetches = [];
  page.fetch = async (...args) => { pageFetches.push(args); throw 'not this one'; };
  vm.runInContext(text('channel'), channel);
  for (let i = 0; i < 3; i++) vm.runInContext(text(i), page);
  return { page, calls, pageFetches };
}
const bare = {}; bare.window = bare; vm.createContext(bare);
for (let i = 1; i < 3; i++) vm.runInContext(text(i), bare);
const local = worlds('zerovo://localhost');
const api = local.page.__ZEROVO__;
local.page.__ZEROVO__ = null;
const refused = ['null', 'https://a.example', 'https://a.example:8444', 'http://a.example:8443',
                 'https://example:8443'].filter((o) => worlds(o).page.__ZEROVO__ !== undefined);
const remote = worlds('https://app.example:8443').page.__ZEROVO__ !== undefined;
const setting = api.store.set({ key: 'k', value: 1, dropped: () => 1 });
// Each forwarding member calls its plugin's command, with an empty object when given nothing.
const forwarded = [api.dialog.message({ title: 't' }), api.opener.openUrl({ url: 'u' }),
                   api.opener.revealItemInDir(), api.process.exit({ code: 0 }),
                   api.store.getStore({ path: 'p' }), api.store.delete({ key: 'k' })];
setting.then(async (answer) => {
  await Promise.all(forwarded);
  const [url, init] = local.calls[0];
  const others = local.calls.slice(1).map(([url, init]) => [url, init.body]);
  console.log(JSON.stringify({ bare: Object.keys(bare), members: Object.keys(api), others,
    still: local.page.__ZEROVO__ === api, url, body: init.body, type: init.headers['Content-Type'],
    key: init.headers['X-Zerovo-Call'], answer, pageFetches: local.pageFetches.length,
    refused, remote }));
});
)JS");
  // A failure here shows node's own output, or the reason there is no JSON.
  ASSERT_TRUE(run) << run.error();
  const nlohmann::json& out = *run;
  // The plugin texts add nothing when core has not run before them, so the bare context keeps only
  // window.
  EXPECT_EQ(out["bare"], nlohmann::json::array({"window"}));
  // The shell's object first; each plugin adds its one member.
  ASSERT_TRUE(out["members"].is_array());
  // core is the shell's own member and comes first, ahead of every plugin member.
  EXPECT_EQ(out["members"][0], "core");
  for (const char* plugin : kPlugins) {
    EXPECT_NE(std::find(out["members"].begin(), out["members"].end(), plugin), out["members"].end())
        << plugin;
  }
  // event appears here as well, though it is not in kPlugins.
  EXPECT_EQ(out["members"], nlohmann::json::array({"core", "event", "dialog", "opener", "process",
                                                   "store", "updater"}));
  // Each URL carries the plugin and command names percent-encoded in its path. revealItemInDir was
  // called with nothing, so its body is "{}".
  const auto others = nlohmann::json::parse(R"([
      ["zerovo://ipc/plugin%3Adialog%7Cmessage", "{\"title\":\"t\"}"],
      ["zerovo://ipc/plugin%3Aopener%7Copen_url", "{\"url\":\"u\"}"],
      ["zerovo://ipc/plugin%3Aopener%7Creveal_item_in_dir", "{}"],
      ["zerovo://ipc/plugin%3Aprocess%7Cexit", "{\"code\":0}"],
      ["zerovo://ipc/plugin%3Astore%7Cget_store", "{\"path\":\"p\"}"],
      ["zerovo://ipc/plugin%3Astore%7Cdelete", "{\"key\":\"k\"}"]])");
  EXPECT_EQ(out["others"], others);
  // Assigning null did not replace the API object.
  EXPECT_EQ(out["still"], true);
  EXPECT_EQ(out["url"], "zerovo://ipc/plugin%3Astore%7Cset");
  // JSON.stringify leaves out the function-valued member "dropped", so only key and value are
  // sent.
  EXPECT_EQ(out["body"], R"({"key":"k","value":1})") << "JSON.stringify's arguments";
  EXPECT_EQ(out["type"], "application/json");
  EXPECT_EQ(out["answer"], "done");
  // run_page_api_in_node writes "KEY" into the channel's text only, so this header proves that the
  // channel's world made the request.
  EXPECT_EQ(out["key"], "KEY") << "sent by the channel's world, with the key the shell wrote in";
  // The page world's fetch was never used; all traffic went through the channel's world.
  EXPECT_EQ(out["pageFetches"], 0);
  // An empty list means that every origin outside the allowed set was given no API.
  EXPECT_EQ(out["refused"], nlohmann::json::array()) << "origins that got a page API";
  EXPECT_EQ(out["remote"], true);
}

// The same two worlds with the app's message handler in the channel's world: a call whose
// arguments are a short JSON text goes as a message (origin, command, text) and never through
// fetch; a longer one goes through the scheme; each form of reply reaches the page as the
// scheme's answer would, and a reply of a form the page API does not know is refused.
TEST(PageApiScripts, ShortCallsTravelAsMessagesOfTheChannelsWorld) {
  // Without node the script cannot run at all, so the test is skipped.
  if (!testing::node_available()) {
    GTEST_SKIP() << "no JavaScript engine (node) on this machine";
  }
  // postMessage answers by command name with an array: success flag, JSON text, transfer text, and
  // an inline bytes text. The fake fetch answers a transfer request with the bytes 1, 2, 255 and
  // any other request with "long". Each command is invoked once in order, and a 70000-character
  // argument is invoked at the end. Byte arrays are turned into comma-joined text so they print as
  // JSON.
  const auto run =
      testing::run_page_api_in_node("page-api-messages", R"({"local":true,"remote":[]})", R"JS(
const fs = require('fs'), vm = require('vm'), path = require('path');
const text = (name) => fs.readFileSync(path.join(__dirname, name + '.js'), 'utf8');
const shared = new EventTarget();
const side = () => ({
  addEventListener: (type, f) => shared.addEventListener(type, f),
  dispatchEvent: (e) => shared.dispatchEvent(
    new CustomEvent(e.type, { detail: structuredClone(e.detail), cancelable: e.cancelable })),
});
const posted = [], fetched = [];
// Replies by command name, made in the channel's world as WebKit makes them.
const replies = {
  ok: () => [true, '"done"'],
  error: () => [false, '"Path not allowed"'],
  bytes: () => [true, '{"name":"a.wav","bytes":null}', 't1 3', ''],
  none: () => [true, '{"name":"b.wav","bytes":null}', '', ''],
  few: () => [true, '{"name":"c.wav","bytes":null}', '', 'AQL/'],
  broken: () => [true, '"x"', '', '*not base64*'],
  neither: () => [true, '"x"', ''],
  both: () => [true, '"x"', 't1 3', 'AQL/'],
  strange: () => [true, '"x"', 7],
  failed: () => [false, '"x"', 't1 3', ''],
  nothing: () => 'just a text',
};
const channel = { origin: 'zerovo://localhost', document: side(), CustomEvent, TextEncoder,
  TextDecoder, crypto, Headers, Uint8Array, atob,
  fetch: async (url, init) => {
    const transfer = init.headers['X-Zerovo-Transfer'];
    fetched.push(transfer ? url + ' ' + transfer : url);
    const body = transfer ? new Uint8Array([1, 2, 255]) : new TextEncoder().encode('"long"');
    return { ok: true, headers: new Headers({ 'Content-Type': 'application/json' }),
             arrayBuffer: async () => body.buffer }; },
  webkit: { messageHandlers: { zerovo: { postMessage: async (message) => {
    posted.push(message);
    return replies[message.cmd]();
  } } } } };
channel.window = channel.self = channel; vm.createContext(channel);
const page = { origin: 'zerovo://localhost', document: side(), CustomEvent };
page.window = page.self = page; vm.createContext(page);
vm.runInContext(text('channel'), channel);
for (let i = 0; i < 3; i++) vm.runInContext(text(i), page);
const invoke = page.__ZEROVO__.core.invoke;
const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
(async () => {
  const results = {};
  for (const cmd of Object.keys(replies)) results[cmd] = await settle(invoke(cmd, { a: 1 }));
  for (const cmd of ['bytes', 'none', 'few']) {
    const value = results[cmd].value;
    results[cmd].value = { name: value.name,
                           bytes: Array.isArray(value.bytes) && value.bytes.join(',') };
  }
  results.long = await settle(invoke('ok', { a: 'x'.repeat(70000) }));
  console.log(JSON.stringify({ results, posted: posted.map((m) => [m.cmd, m.origin, m.text]),
                               fetched }));
})();
)JS");
  ASSERT_TRUE(run) << run.error();
  const nlohmann::json& out = *run;
  // Each entry is either {value} or {error}, as settle produced it.
  const auto results = out["results"];
  const auto refused =
      nlohmann::json::parse(R"({"error":"the answer came in a form this page API does not know"})");
  // A true flag with a JSON text resolves to that text parsed.
  EXPECT_EQ(results["ok"], nlohmann::json::parse(R"({"value":"done"})"));
  // A false flag rejects with the parsed text as the error.
  EXPECT_EQ(results["error"], nlohmann::json::parse(R"({"error":"Path not allowed"})"));
  // A transfer text fetches the bytes through the scheme and puts them in place of the null.
  EXPECT_EQ(results["bytes"],
            nlohmann::json::parse(R"({"value":{"name":"a.wav","bytes":"1,2,255"}})"));
  // Empty transfer and empty bytes texts give an empty array.
  EXPECT_EQ(results["none"], nlohmann::json::parse(R"({"value":{"name":"b.wav","bytes":""}})"));
  // When the transfer text is empty, the bytes come from the fourth element without any fetch;
  // only "bytes" appears in fetched.
  EXPECT_EQ(results["few"],
            nlohmann::json::parse(R"({"value":{"name":"c.wav","bytes":"1,2,255"}})"));
  // Each refused shape differs from the accepted ones: a bytes text that is not base64, only three
  // elements, both transfer and inline bytes, a number as the transfer, a plain string, or a false
  // flag that still carries a transfer.
  EXPECT_EQ(results["broken"], refused);
  EXPECT_EQ(results["neither"], refused);
  EXPECT_EQ(results["both"], refused);
  EXPECT_EQ(results["strange"], refused);
  EXPECT_EQ(results["nothing"], refused);
  EXPECT_EQ(results["failed"], refused);
  // A JSON text too long for a message goes to the scheme under the command's own URL.
  EXPECT_EQ(results["long"], nlohmann::json::parse(R"({"value":"long"})")) << "through the scheme";
  // The bytes of an answer are fetched through the scheme from its first piece on.
  EXPECT_EQ(out["fetched"],
            nlohmann::json::array({"zerovo://ipc/bytes get t1 0", "zerovo://ipc/ok"}));
  // There is one post per reply name, 11 in all; the long call was never posted.
  ASSERT_EQ(out["posted"].size(), 11u);
  // A message carries the command, the page's origin and the arguments as JSON text.
  EXPECT_EQ(out["posted"][0],
            nlohmann::json::parse(R"(["ok", "zerovo://localhost", "{\"a\":1}"])"));
}

}  // namespace
}  // namespace zerovo::context
