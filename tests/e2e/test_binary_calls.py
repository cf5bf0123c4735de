"""The binary forms of a call and of its answer in the real window: a page's byte array travels
as raw bytes and read_local_file_for_upload's bytes come back as a binary body, yet pages see
exactly what the JSON form gives them (answers, error texts, the access check).

Content over the size limit (500 MiB + 1 bytes, about 4 GB as an array in the page) is left to
the dispatcher's tests (tests/commands/sample_files/binary_form_test.cpp)."""

import os

import harness

# Runs one call both ways: through the page API (which picks its form itself; the program records
# the Content-Types of the requests it gets) and the JSON way as the page API sent every call
# before, a JSON body answered as JSON. `make` builds the arguments afresh for each.
BOTH_WAYS = """
const done = arguments[arguments.length - 1];
const [cmd, source, key] = arguments;
const make = new Function('return (' + source + ');');
const settle = (promise) => promise.then((ok) => ({ok}), (error) => ({error: String(error)}));
(async () => {
  const viaApi = await settle(window.__ZEROVO__.core.invoke(cmd, make()));
  const viaJson = await settle((async () => {
    const response = await fetch('zerovo://ipc/' + encodeURIComponent(cmd), {
      method: 'POST', headers: {'Content-Type': 'application/json', 'X-Zerovo-Call': key},
      body: JSON.stringify(make())});
    const body = JSON.parse(await response.text());
    if (!response.ok) throw body;
    return body;
  })());
  const shape = (r) => r.ok && r.ok.bytes ?
      {plainArray: Array.isArray(r.ok.bytes) &&
           Object.getPrototypeOf(r.ok.bytes) === Array.prototype,
       keys: Object.keys(r.ok)} : null;
  // Large answers are compared here and only their beginnings are sent back.
  const [api, json] = [JSON.stringify(viaApi), JSON.stringify(viaJson)];
  const cut = (text) => text.length > 4096 ? text.slice(0, 4096) : text;
  done({same: api === json, viaApi: cut(api), viaJson: cut(json),
        apiShape: shape(viaApi), jsonShape: shape(viaJson)});
})().catch((e) => done({failed: String(e)}));
"""

BYTES_CALL = "application/x-zerovo-bytes-call"
MIB = 1024 * 1024
PIECE = 8 * MIB
# The most bytes an answer carries within the reply to a call sent as a message.
INLINE_ANSWER = 64 * 1024
# Each piece's bytes differ from the others' (i >> 23 is the piece's number).
LARGE_ARRAY = ("{filename: 'kick.wav', bytes: Array.from({length: %d}, (_, i) => (i ^ (i >> 9) ^ (i >> 23) * 91) & 255)}"
               % (2 * PIECE + 5))
JSON_CALL = "application/json"

# (arguments as page script, the form the page API should pick)
WRITE_CASES = [
    ("{filename: 'kick.wav', bytes: []}", BYTES_CALL),
    ("{filename: 'kick.wav', bytes: [7]}", BYTES_CALL),
    ("{filename: 'kick.wav', bytes: [0, 127, 255]}", BYTES_CALL),
    ("{filename: 'kick.wav', bytes: Array.from({length: 300000}, (_, i) => (i * 7919) % 256)}",
     BYTES_CALL),
    ("{bytes: [1, 2], filename: 'kick.wav', extra: {a: [1, 'x']}}", BYTES_CALL),
    # Large enough to go in pieces: two whole pieces and a short one ahead of the call.
    (LARGE_ARRAY, BYTES_CALL),
    # A value that is not a byte after the first pieces were sent: the call goes as JSON.
    (LARGE_ARRAY.replace("& 255)}", "& 255).concat([256])}"), JSON_CALL),
    ("{filename: 'kick.wav', bytes: [256]}", JSON_CALL),
    ("{filename: 'kick.wav', bytes: [-1]}", JSON_CALL),
    ("{filename: 'kick.wav', bytes: [1.5]}", JSON_CALL),
    ("{filename: 'kick.wav', bytes: ['1']}", JSON_CALL),
    ("{filename: 'kick.wav', bytes: [1, , 2]}", JSON_CALL),
    ("{filename: 'kick.wav', bytes: new Uint8Array([1, 2])}", JSON_CALL),
    ("{filename: 'kick.wav', bytes: new Uint8Array([1, 2]).buffer}", JSON_CALL),
    ("{filename: 'kick.wav', bytes: 'abc'}", JSON_CALL),
    ("{filename: 'kick.wav', bytes: null}", JSON_CALL),
    ("{filename: 'kick.wav'}", JSON_CALL),
    ("{filename: 7, bytes: [1]}", BYTES_CALL),
    ("{bytes: [1]}", BYTES_CALL),
    ("{filename: 'kick.txt', bytes: [1]}", BYTES_CALL),
    ("{filename: 'caf\u00e9 \u2014 \U0001F600.wav', bytes: [1, 2]}", BYTES_CALL),
]

# Sizes around the places where the page API changes how it sends the bytes: one body up to a
# piece, pieces above it. (length, whether the last value is 256, not a byte)
EDGE_WRITES = [(MIB + 3, False), (MIB, True), (PIECE - 1, False), (PIECE, False), (PIECE, True),
               (PIECE + 1, False), (PIECE + 1, True)]


def edge_value(i):
    return (i * 7 + (i >> 13)) & 255


def edge_source(length, ends_in_256):
    source = "{filename: 'edge.wav', bytes: Array.from({length: %d}, (_, i) => (i * 7 + (i >> 13)) & 255)}" % length
    return source.replace("& 255)}", "& 255).concat([256])}") if ends_in_256 else source


def put_read_files(home):
    music = os.path.join(home, "Music")
    os.makedirs(music)
    with open(os.path.join(music, "loop.wav"), "wb") as out:
        out.write(bytes(range(256)) + os.urandom(300000))
    with open(os.path.join(music, "large.wav"), "wb") as out:
        out.write(os.urandom(2 * PIECE + 3))
    # Either side of the most bytes an answer carries inline.
    for name, size in (("inline.wav", INLINE_ANSWER), ("piece.wav", INLINE_ANSWER + 1)):
        with open(os.path.join(music, name), "wb") as out:
            out.write(os.urandom(size))
    for name, content in (("empty.wav", b""), ("Kick.WAV", bytes([0, 127, 255])),
                          ("caf\u00e9 \u2014.mp3", b"\x01\x02"), ("notes.txt", b"x")):
        with open(os.path.join(music, name), "wb") as out:
            out.write(content)


class BinaryCallTest(harness.AppTestCase):
    prepare_home = staticmethod(put_read_files)

    def run_async(self, script, *args):
        self.app.driver.command("POST", "/timeouts", {"script": 240000})
        return self.app.driver.command("POST", "/execute/async",
                                       {"script": script, "args": list(args)}, timeout=300)

    def write_through_api(self, source):
        """Writes the arguments that the page script `source` makes through the page API; gives
        the written path."""
        return self.run_async("""
            const done = arguments[arguments.length - 1];
            const args = new Function('return (' + arguments[0] + ');')();
            window.__ZEROVO__.core.invoke('write_download_file', args).then(
                (path) => done(path), (e) => done({error: String(e)}));""", source)

    def both_ways(self, cmd, source):
        record = os.path.join(self.app.home, harness.CALL_RECORD)
        if os.path.exists(record):
            os.remove(record)
        self.app.driver.command("POST", "/timeouts", {"script": 240000})
        answer = self.app.driver.command("POST", "/execute/async",
                                         {"script": BOTH_WAYS,
                                          "args": [cmd, source, harness.CALL_KEY]}, timeout=300)
        self.assertNotIn("failed", answer)
        self.assertTrue(answer["same"], str(answer)[:600])
        with open(record, encoding="utf-8") as file:
            types = file.read().splitlines()
        # The JSON way's one request comes last; the page API's requests before it.
        self.assertEqual(types[-1], JSON_CALL)
        answer["types"] = types[:-1]
        return answer

    def test_writes_give_what_the_json_form_gives(self):
        folder = os.path.join(self.app.home, "Downloads", "Mirelo Zerovo")
        for source, form in WRITE_CASES:
            with self.subTest(args=source):
                answer = self.both_ways("write_download_file", source)
                # The call itself comes last, after the pieces of a large one.
                self.assertEqual(answer["types"][-1], form)
                self.assertEqual("application/x-zerovo-bytes-piece" in answer["types"],
                                 str(2 * PIECE + 5) in source)
                self.assertEqual(answer["viaApi"], answer["viaJson"])
                if "ok" in answer["viaApi"]:
                    # Both ways wrote the same file; the second overwrote the first.
                    written = self.write_through_api(source)
                    with open(written, "rb") as content:
                        data = content.read()
                    if source == LARGE_ARRAY:
                        expected = bytes((i ^ (i >> 9) ^ (i >> 23) * 91) & 255
                                         for i in range(2 * PIECE + 5))
                    else:
                        expected = bytes(self.app.driver.execute(
                            "return Array.from(new Function('return (' + arguments[0] + ');')().bytes);",
                            source))
                    self.assertTrue(data == expected)
                    self.assertTrue(written.startswith(folder))

    def test_an_arguments_text_with_a_nul_character_is_read_as_the_scheme_reads_it(self):
        # A page that replaces JSON.stringify sends the text it likes; a short one goes as a
        # message, and one with a NUL character in it gets the answer the scheme gives.
        music = os.path.join(self.app.home, "Music", "Kick.WAV")
        answer = self.run_async("""
            const done = arguments[arguments.length - 1];
            const [path, key] = arguments;
            const text = JSON.stringify({path}) + '\\u0000 and more';
            const settle = (p) => p.then((ok) => ({ok}), (error) => ({error: String(error)}));
            (async () => {
              const stringify = JSON.stringify;
              JSON.stringify = () => text;
              const viaApi = settle(window.__ZEROVO__.core.invoke('read_local_file_for_upload', {}));
              JSON.stringify = stringify;
              const response = await fetch('zerovo://ipc/read_local_file_for_upload', {
                method: 'POST', headers: {'Content-Type': 'application/json', 'X-Zerovo-Call': key},
                body: text});
              const body = JSON.parse(await response.text());
              done({viaApi: await viaApi,
                    viaJson: response.ok ? {ok: body} : {error: String(body)}});
            })().catch((e) => done({failed: String(e)}));""", music, harness.CALL_KEY)
        self.assertNotIn("failed", answer)
        self.assertEqual(answer["viaApi"], answer["viaJson"])

    def test_writes_at_the_edges_of_a_piece_give_what_the_json_form_gives(self):
        for length, ends_in_256 in EDGE_WRITES:
            source = edge_source(length - 1 if ends_in_256 else length, ends_in_256)
            with self.subTest(length=length, ends_in_256=ends_in_256):
                answer = self.both_ways("write_download_file", source)
                # A value that is not a byte sends the call as JSON, wherever it is.
                self.assertEqual(answer["types"][-1], JSON_CALL if ends_in_256 else BYTES_CALL)
                # Pieces go ahead of a call only when its bytes are more than one piece.
                self.assertEqual("application/x-zerovo-bytes-piece" in answer["types"],
                                 length > PIECE)
                self.assertEqual(answer["viaApi"], answer["viaJson"])
                if ends_in_256:
                    self.assertIn("error", answer["viaApi"])
                    continue
                written = self.write_through_api(source)
                with open(written, "rb") as content:
                    self.assertTrue(content.read() == bytes(edge_value(i) for i in range(length)))

    def test_reads_give_what_the_json_form_gives(self):
        music = os.path.join(self.app.home, "Music")
        paths = [os.path.join(music, name) for name in
                 ("loop.wav", "large.wav", "inline.wav", "piece.wav", "empty.wav", "Kick.WAV", "caf\u00e9 \u2014.mp3", "notes.txt",
                  "missing.wav")] + ["   ", "/etc/hostname"]
        for path in paths:
            with self.subTest(path=path):
                answer = self.both_ways("read_local_file_for_upload",
                                        "{path: %s}" % harness_json(path))
                # The call; then, for a file of more than a few bytes, one request for each
                # piece of its bytes.
                self.assertEqual(answer["types"][0], JSON_CALL)
                size = os.path.getsize(path) if os.path.isfile(path) else 0
                pieces = -(-size // PIECE) if answer["viaApi"].startswith('{"ok"') and \
                    size > INLINE_ANSWER else 0
                self.assertEqual(answer["types"][1:], ["application/x-zerovo-bytes-piece"] * pieces)
                self.assertEqual(answer["viaApi"], answer["viaJson"])
                self.assertEqual(answer["apiShape"], answer["jsonShape"])
                if answer["apiShape"]:
                    self.assertTrue(answer["apiShape"]["plainArray"])
                    self.assertEqual(answer["apiShape"]["keys"], ["filename", "bytes", "mime_type"])
        with open(os.path.join(music, "loop.wav"), "rb") as content:
            expected = list(content.read())
        got = self.app.invoke("read_local_file_for_upload", {"path": os.path.join(music, "loop.wav")})
        self.assertEqual(got["ok"]["bytes"], expected)
        sampled = self.run_async("""
            const done = arguments[arguments.length - 1];
            window.__ZEROVO__.core.invoke('read_local_file_for_upload', {path: arguments[0]}).then(
                (p) => done({length: p.bytes.length, head: p.bytes.slice(0, 64),
                             edge: p.bytes.slice(arguments[1] - 64, arguments[1] + 64),
                             tail: p.bytes.slice(-64)}),
                (e) => done({error: String(e)}));""", os.path.join(music, "large.wav"), PIECE)
        with open(os.path.join(music, "large.wav"), "rb") as content:
            large = content.read()
        self.assertEqual(sampled, {"length": len(large), "head": list(large[:64]),
                                   "edge": list(large[PIECE - 64:PIECE + 64]),
                                   "tail": list(large[-64:])})

    def test_a_read_answers_a_binary_body_to_the_page_api(self):
        answer = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            fetch('zerovo://ipc/read_local_file_for_upload', {method: 'POST',
                  headers: {'Content-Type': 'application/json', 'X-Zerovo-Call': arguments[1],
                            Accept: 'application/x-zerovo-bytes-answer, application/json'},
                  body: JSON.stringify({path: arguments[0]})})
              .then(async (r) => done({type: r.headers.get('Content-Type'),
                                       answer: r.headers.get('X-Zerovo-Answer'),
                                       length: (await r.arrayBuffer()).byteLength}),
                    (e) => done({error: String(e)}));""",
            os.path.join(self.app.home, "Music", "caf\u00e9 \u2014.mp3"), harness.CALL_KEY)
        self.assertEqual(answer, {
            "type": "application/x-zerovo-bytes-answer",
            "answer": '{"filename":"caf\\u00e9 \\u2014.mp3","bytes":null,"mime_type":"audio/mpeg"}',
            "length": 2})


def harness_json(text):
    import json
    return json.dumps(text)


class ForeignOriginBinaryTest(harness.ForeignSiteTestCase):
    prepare_home = staticmethod(put_read_files)

    def test_a_foreign_page_is_refused_on_the_binary_form_as_on_the_json_form(self):
        self.app.driver.navigate(self.origin + "/page.html")
        self.app.wait_for_page(self.origin + "/page.html", api=False)
        # A page of a foreign origin has no page API; what it posts itself in each form, even
        # with the page API's key, is refused by the access check before its body is read.
        self.assertEqual(self.app.driver.execute("return typeof window.__ZEROVO__;"), "undefined")
        record = os.path.join(self.app.home, harness.CALL_RECORD)
        path = os.path.join(self.app.home, "Music", "Kick.WAV")
        cases = [("write_download_file", BYTES_CALL, None),
                 ("write_download_file", "application/x-zerovo-bytes-piece", "put t1 %d 0" % (2 * PIECE + 5)),
                 ("read_local_file_for_upload", JSON_CALL, None)]
        for cmd, form, transfer in cases:
            with self.subTest(cmd=cmd, form=form):
                if os.path.exists(record):
                    os.remove(record)
                answer = self.app.driver.execute_async("""
                    const done = arguments[arguments.length - 1];
                    const [cmd, form, transfer, key, path] = arguments;
                    const text = new TextEncoder().encode(JSON.stringify({filename: 'kick.wav'}));
                    const bodies = {
                      'application/x-zerovo-bytes-call': () => {
                        const body = new Uint8Array(8 + text.length + 3);
                        new DataView(body.buffer).setUint32(0, text.length, true);
                        new DataView(body.buffer).setUint32(4, 3, true);
                        body.set(text, 8);
                        return body;
                      },
                      'application/x-zerovo-bytes-piece': () => new Uint8Array(8 * 1048576),
                      'application/json': () => JSON.stringify({path}),
                    };
                    const headers = {'Content-Type': form, 'X-Zerovo-Call': key};
                    if (transfer) headers['X-Zerovo-Transfer'] = transfer;
                    fetch('zerovo://ipc/' + cmd, {method: 'POST', headers, body: bodies[form]()})
                      .then(async (r) => done({status: r.status, body: JSON.parse(await r.text())}),
                            (e) => done({error: String(e)}));""",
                    cmd, form, transfer, harness.CALL_KEY, path)
                self.assertEqual(answer, {"status": 400,
                                          "body": "Command %s not allowed by ACL" % cmd})
                with open(record, encoding="utf-8") as file:
                    self.assertEqual(file.read().splitlines(), [form])
        self.assertFalse(os.path.exists(os.path.join(self.app.home, "Downloads")))
