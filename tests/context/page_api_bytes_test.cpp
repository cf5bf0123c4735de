/*
 * Sends byte arrays of chosen lengths through the page API and checks the requests that come out,
 * byte for byte. The script in node calls write_download_file with a filename and an array for
 * each case, and the channel world's fetch records each request's content type, transfer header
 * and body. describe turns those records into a shape and rebuilds the bytes that arrived. The C++
 * side then lists the requests each case must produce: one bytes call up to kPiece values, pieces
 * of kPiece followed by a closing call beyond that, and JSON once a value does not fit in a byte.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "page_api_in_node.hpp"

namespace zerovo::context {
namespace {

// Runs the embedded page-API texts in node, the page's world and the channel's world each in a
// context of their own joined by a document whose events carry structured clones (as WebKit's
// worlds are), and writes files of byte arrays around the sizes where the page API changes how
// it sends them: the requests the channel's world makes are checked byte for byte.
TEST(PageApiBytes, ByteArraysTravelWholeInOneBodyOrInPiecesAndNonBytesGoAsJson) {
  // Without node the script cannot run at all, so the test is skipped rather than failed.
  if (!testing::node_available()) {
    GTEST_SKIP() << "no JavaScript engine (node) on this machine";
  }
  // Only the local origin is allowed, with no remote patterns. The script prints one JSON array
  // holding one object per case, with count, last, answer, shape, same and json.
  const auto run =
      testing::run_page_api_in_node("page-api-bytes", R"({"local":true,"remote":[]})", R"JS(
const fs = require('fs'), vm = require('vm'), path = require('path');
const text = (name) => fs.readFileSync(path.join(__dirname, name + '.js'), 'utf8');
const PIECE = 8 * 1048576;
const shared = new EventTarget();
const side = () => ({
  addEventListener: (type, f) => shared.addEventListener(type, f),
  dispatchEvent: (e) => shared.dispatchEvent(
    new CustomEvent(e.type, { detail: structuredClone(e.detail), cancelable: e.cancelable })),
});
let requests = [];
// A detail arrives in the receiving world as that world's own typed array: here the clones are
// this realm's, so the channel's world is given this realm's typed arrays.
const channel = { origin: 'zerovo://localhost', document: side(), CustomEvent, TextEncoder,
  TextDecoder, crypto, Headers, Uint8Array, Uint32Array, ArrayBuffer, DataView, fetch: async (url, init) => {
    // fetch copies its body when it is called
    const body = init.body === undefined || typeof init.body === 'string' ? init.body
                                                                          : new Uint8Array(init.body).slice();
    requests.push({ url, type: init.headers['Content-Type'],
                    transfer: init.headers['X-Zerovo-Transfer'], body });
    const piece = init.headers['Content-Type'] === 'application/x-zerovo-bytes-piece';
    return { ok: true, headers: new Headers({ 'Content-Type': 'application/json' }),
             arrayBuffer: async () => new TextEncoder().encode(piece ? 'null' : '"done"').buffer };
  } };
channel.window = channel.self = channel; vm.createContext(channel);
const page = { origin: 'zerovo://localhost', document: side(), CustomEvent };
page.window = page.self = page; vm.createContext(page);
vm.runInContext(text('channel'), channel);
for (let i = 0; i < 3; i++) vm.runInContext(text(i), page);
const value = (i) => (i * 7 + (i >> 13)) & 255;
// Each request as [type, transfer verb and numbers without the id, body length], and whether
// the bytes that arrived (pieces at their offsets, or the call's own) are the array's.
const describe = (count, last) => {
  const bytes = new Uint8Array(count);
  let json = null;
  const shape = requests.map((r) => {
    const transfer = r.transfer ? r.transfer.split(' ') : null;
    if (r.type === 'application/x-zerovo-bytes-piece' && transfer[0] === 'put') {
      bytes.set(r.body, Number(transfer[3]));
    } else if (r.type === 'application/x-zerovo-bytes-call') {
      const view = new DataView(r.body.buffer);
      const textLength = view.getUint32(0, true);
      const text = new TextDecoder().decode(r.body.subarray(8, 8 + textLength));
      if (text !== '{"filename":"a.wav"}' || view.getUint32(4, true) !== count) return 'bad preamble';
      if (!transfer) bytes.set(r.body.subarray(8 + textLength), 0);
    } else if (r.type === 'application/json') {
      json = r.body;
    }
    return [r.type.replace('application/', ''),
            !transfer ? null : transfer.length === 1 ? 'sent ahead'
                             : [transfer[0]].concat(transfer.slice(2)).join(' '),
            r.body === undefined ? 'none' : typeof r.body === 'string' ? 'text' : r.body.length];
  });
  let same = true;
  for (let i = 0; i < count; i++) {
    if (bytes[i] !== (i === count - 1 && last !== undefined ? last : value(i))) { same = false; break; }
  }
  return { shape, same: json === null ? same : null,
           json: json === null ? null : json === JSON.stringify(made(count, last)) };
};
const made = (count, last) => {
  const bytes = new Array(count);
  for (let i = 0; i < count; i++) bytes[i] = value(i);
  if (last !== undefined) bytes[count - 1] = last;
  return { filename: 'a.wav', bytes };
};
const cases = [[0], [3], [1048576 + 3], [1048576, 255], [1048576, 256], [PIECE - 1], [PIECE],
               [PIECE, 256], [PIECE + 1], [PIECE + 1, 256], [2 * PIECE + 5, 0]];
(async () => {
  const out = [];
  for (const [count, last] of cases) {
    requests = [];
    const answer = await page.__ZEROVO__.core.invoke('write_download_file', made(count, last));
    out.push(Object.assign({ count, last: last === undefined ? null : last, answer },
                           describe(count, last)));
  }
  console.log(JSON.stringify(out));
})().catch((e) => console.log(JSON.stringify(String(e))));
)JS");
  // The result holds either the parsed printout or node's own output. A rejected promise is
  // printed as a JSON string, which passes this check but fails the array check below.
  ASSERT_TRUE(run) << run.error();
  const nlohmann::json& out = *run;
  ASSERT_TRUE(out.is_array()) << out.dump();
  // This is 8 << 20 = 8388608, the same value as PIECE in the script (8 * 1048576).
  constexpr size_t kPiece = size_t{8} << 20;
  // The preamble is two little-endian uint32s (text length, then element count, as describe reads
  // them) followed by the 20-character text, so 8 + 20 = 28.
  const size_t head = 8 + std::string(R"({"filename":"a.wav"})").size();
  // A single call with no transfer header carries the preamble, the text and every value as one
  // byte each. For example, count 3 gives a body of 28 + 3 = 31.
  const auto call = [&](size_t count) {
    return nlohmann::json::array({"x-zerovo-bytes-call", nullptr, head + count});
  };
  // describe drops the id from the transfer header, so a piece reads "put total offset". For
  // example, the second piece of kPiece + 1 is "put 8388609 8388608" with length 1.
  const auto put = [&](size_t total, size_t offset, size_t length) {
    return nlohmann::json::array({"x-zerovo-bytes-piece",
                                  "put " + std::to_string(total) + " " + std::to_string(offset),
                                  length});
  };
  // The closing call after the pieces has a one-word transfer header and a body of just the
  // 28-byte head.
  const auto after_pieces = nlohmann::json::array({"x-zerovo-bytes-call", "sent ahead", head});
  // JSON bodies are strings, which describe reports as "text".
  const auto json = nlohmann::json::array({"json", nullptr, "text"});
  // This request abandons the pieces already sent; its header reads "drop 0" once the id is
  // removed, and it has no body.
  const auto drop = nlohmann::json::array({"x-zerovo-bytes-piece", "drop 0", "none"});
  // (count, the requests in order)
  using List = std::vector<nlohmann::json>;
  // The fold expression pushes each argument in the order given.
  const auto of = [](auto... requests) {
    List list;
    (list.push_back(requests), ...);
    return list;
  };
  // These entries run in the same order as the script's cases. 255 still fits in a byte, so 1 MiB
  // ending in 255 goes as one call, while 256 sends it as JSON. At kPiece + 1 ending in 256, the
  // first piece has already gone when 256 is met, so a drop comes before the JSON.
  const std::vector<std::pair<size_t, List>> expected = {
      {0, of(call(0))},
      {3, of(call(3))},
      {(size_t{1} << 20) + 3, of(call((size_t{1} << 20) + 3))},
      {size_t{1} << 20, of(call(size_t{1} << 20))},
      {size_t{1} << 20, of(json)},
      {kPiece - 1, of(call(kPiece - 1))},
      {kPiece, of(call(kPiece))},
      {kPiece, of(json)},
      {kPiece + 1, of(put(kPiece + 1, 0, kPiece), put(kPiece + 1, kPiece, 1), after_pieces)},
      {kPiece + 1, of(put(kPiece + 1, 0, kPiece), drop, json)},
      {2 * kPiece + 5, of(put(2 * kPiece + 5, 0, kPiece), put(2 * kPiece + 5, kPiece, kPiece),
                          put(2 * kPiece + 5, 2 * kPiece, 5), after_pieces)},
  };

  // Equal counts keep index i paired with the same case on both sides.
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i) + ": " + std::to_string(expected[i].first) +
                 " values, last " + out[i]["last"].dump());
    EXPECT_EQ(out[i]["count"], expected[i].first);
    // The fake fetch answers pieces with null and every other request with "done", so this is the
    // reply to the last request.
    EXPECT_EQ(out[i]["answer"], "done");
    EXPECT_EQ(out[i]["shape"], nlohmann::json(expected[i].second));
    // When the last request is JSON, describe compared the body text with JSON.stringify of the
    // array; otherwise it compared the rebuilt bytes, so only one of json and same is true.
    const bool as_json = expected[i].second.back() == json;
    // Whatever way they went, the bytes that arrived are exactly the array's.
    EXPECT_EQ(out[i][as_json ? "json" : "same"], true);
  }
}

}  // namespace
}  // namespace zerovo::context
