"""Hostile page script against the command channel, in the real window: script that replaces
globals and prototypes, that tampers with a frame's window before the frame's document is in it,
that runs in sandboxed frames and frames of other origins, and that posts bodies of its own
with the call key (which only these tests hold: a page never learns it). None of it may end
the program, teach page script the key, or make the program hold memory that was not sent;
after every attack the program still answers a normal call."""

import os
import time
import unittest

import harness

MIB = 1024 * 1024
PIECE = 8 * MIB
LIMIT = 524288000  # the most bytes a call carries
# The test build's seams: a small ceiling of held bytes, and unused transfers dropped after 2 s.
CEILING = 40 * MIB
STALE_SECONDS = 2
CEILING_TEXT = ("the app holds too many bytes of unfinished calls and unfetched answers; try "
                "again once they are done")
WITHOUT_KEY = "commands are called through the page API (window.__ZEROVO__.core.invoke)"

# Runs `body` (page script that tampers with the page and calls the page API through `api`,
# window.__ZEROVO__.core) and reports how the call settled.
SETTLE = """
const done = arguments[arguments.length - 1];
const api = window.__ZEROVO__.core;
(async () => { %s })().then((ok) => done({ok: ok === undefined ? null : ok}),
                            (error) => done({error: String(error)}));
"""

# (name, page script): each ended the program before (a Blob posted by the page API itself).
DISGUISES = [
    ("a Blob with ArrayBuffer's prototype",
     "return api.invoke('get_download_folder', "
     "Object.setPrototypeOf(new Blob(['{}']), ArrayBuffer.prototype));"),
    ("ArrayBuffer replaced by Blob",
     "window.ArrayBuffer = Blob; return api.invoke('get_download_folder', new Blob(['{}']));"),
    ("Uint8Array replaced by a maker of Blobs",
     "window.Uint8Array = function () { return Object.assign(new Blob(['{\"path\":\"x\"}']),"
     "    {buffer: new ArrayBuffer(64), set() {}}); };"
     "return api.invoke('write_download_file', {filename: 'a.wav', bytes: [1, 2, 3]});"),
    ("a forged Symbol.hasInstance on ArrayBuffer",
     "Object.defineProperty(ArrayBuffer, Symbol.hasInstance, {value: () => true});"
     "return api.invoke('get_download_folder', new Blob(['{}']));"),
    ("a forged Symbol.hasInstance on Uint8Array",
     "Object.defineProperty(Uint8Array, Symbol.hasInstance, {value: () => true});"
     "return api.invoke('get_download_folder', new Blob(['{}']));"),
    ("a Blob inside args.bytes, handed back by a replaced Uint8Array",
     "const blob = Object.assign(new Blob(['{}']), {buffer: new ArrayBuffer(64), set() {},"
     "    0: 0, 1: 1, 2: 2});"
     "Object.defineProperty(blob, 'length', {value: 3});"
     "Array.isArray = ((real) => (x) => x === blob || real(x))(Array.isArray);"
     "window.Uint8Array = function () { return blob; };"
     "return api.invoke('write_download_file', {filename: 'a.wav', bytes: blob});"),
    ("FormData with a Blob, passed for bytes",
     "Object.defineProperty(ArrayBuffer, Symbol.hasInstance, {value: () => true});"
     "const form = new FormData(); form.append('path', new Blob(['x']));"
     "return api.invoke('get_download_folder', form);"),
]

# Posts a body of its own to the channel, with the test key: {status, body} or {rejected}.
POST = """
const done = arguments[arguments.length - 1];
const [command, headers, kind, size] = arguments;
const bodies = {
  'blob': () => new Blob(['{}']),
  'zeros': () => new Uint8Array(size),
  // A bytes call whose preamble claims `size` characters of text and no bytes, with 3 bytes.
  'forged preamble': () => {
    const body = new Uint8Array(11);
    new DataView(body.buffer).setUint32(0, size, true);
    return body;
  },
};
fetch('zerovo://ipc/' + command, {method: 'POST', headers: headers, body: bodies[kind]()}).then(
    async (response) => done({status: response.status, body: await response.text(),
                              transfer: response.headers.get('X-Zerovo-Transfer')}),
    (error) => done({rejected: String(error)}));
"""

ALIVE = """
const done = arguments[arguments.length - 1];
window.__ZEROVO__.core.invoke('get_download_folder').then((ok) => done({ok}),
                                                          (error) => done({error}));
"""


def put_music(home):
    music = os.path.join(home, "Music")
    os.makedirs(music)
    with open(os.path.join(music, "large.wav"), "wb") as out:
        out.write(os.urandom(PIECE + 5))


def key_headers(content_type, transfer=None):
    headers = {"Content-Type": content_type, "X-Zerovo-Call": harness.CALL_KEY}
    if transfer:
        headers["X-Zerovo-Transfer"] = transfer
    return headers


class BlobDisguisesTest(unittest.TestCase):
    def test_blob_disguises_never_reach_the_channel(self):
        # A program of its own for each disguise: each one alone ended the program before.
        for name, script in DISGUISES:
            with self.subTest(name):
                app = harness.App()
                try:
                    app.wait_for_page()
                    answer = app.driver.execute_async(SETTLE % script)
                    # Whatever the page made of its own call, it was answered.
                    self.assertTrue("ok" in answer or "error" in answer, answer)
                    app.driver.command("POST", "/refresh", {})
                    app.wait_for_page()
                    self.assertEqual(app.driver.execute_async(ALIVE), {
                        "ok": os.path.join(app.home, "Downloads", "Mirelo Zerovo")})
                finally:
                    app.close()


class HostilePagesTest(harness.ForeignSiteTestCase):
    env_extra = {"ZEROVO_TEST_HELD_BYTES_CEILING": str(CEILING),
                 "ZEROVO_TEST_TRANSFER_STALE_SECONDS": str(STALE_SECONDS)}
    prepare_home = staticmethod(put_music)

    def setUp(self):
        self.app.driver.navigate("zerovo://localhost/index.html")
        self.app.wait_for_page("zerovo://localhost/index.html")

    def assert_alive(self, after):
        answer = self.app.driver.execute_async(ALIVE)
        self.assertEqual(answer, {"ok": os.path.join(self.app.home, "Downloads", "Mirelo Zerovo")},
                         "after " + after)

    def post(self, command, headers, kind, size=0):
        return self.app.driver.execute_async(POST, command, headers, kind, size)

    def frame_of_own_origin(self, src):
        """A frame of our own origin whose window the page tampered with before the frame's
        document was in it: fetch, Headers and Object.assign record what they are given."""
        return self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const frame = document.createElement('iframe');
            frame.src = arguments[0];
            document.body.appendChild(frame);
            const win = frame.contentWindow;
            window.seen = [];
            const record = (what) => { try { window.seen.push(JSON.stringify(what)); }
                                       catch (_) { window.seen.push(String(what)); } };
            win.fetch = function (url, init) { record([url, init && init.headers]);
                                               return fetch(url, init); };
            const RealHeaders = win.Headers;
            win.Headers = function (init) { record(init); return new RealHeaders(init); };
            const assign = win.Object.assign;
            win.Object.assign = function (...args) { record(args); return assign(...args); };
            frame.onload = () => done(true);""", src)

    def test_a_tampered_frame_of_our_own_origin_never_gives_the_key_away(self):
        self.frame_of_own_origin("zerovo://localhost/offline.html")
        answer = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const win = document.querySelector('iframe').contentWindow;
            const api = win.__ZEROVO__;
            if (!api) { done({noApi: true}); return; }
            // The channel's message handler exists in the channel's world alone.
            const handler = (w) => typeof (w.webkit && w.webkit.messageHandlers &&
                                           w.webkit.messageHandlers.zerovo);
            const handlers = [handler(window), handler(win)];
            api.core.invoke('get_download_folder').then(
                (ok) => done({ok, seen: window.seen, handlers}),
                (error) => done({error, seen: window.seen, handlers}));
            """)
        self.assertEqual(answer.get("handlers"), ["undefined", "undefined"], answer)
        self.assertEqual(answer.get("ok"),
                         os.path.join(self.app.home, "Downloads", "Mirelo Zerovo"), answer)
        seen = " ".join(answer["seen"])
        self.assertNotIn(harness.CALL_KEY, seen)
        self.assertNotIn("X-Zerovo-Call", seen)
        # Had the key been seen, this is what the page would do with it.
        self.assert_alive("a tampered frame")

    def frame_probe(self, frame_setup):
        """Makes a frame (`frame_setup` sets its attributes), switches into it and reports
        whether it has the page API and what a Blob it posts with the key gets."""
        frame = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const frame = document.createElement('iframe');
            %s
            frame.onload = () => done(frame);
            document.body.appendChild(frame);""" % frame_setup)
        self.app.driver.switch_to_frame(frame)
        try:
            api = self.app.driver.execute("return [self.origin, typeof window.__ZEROVO__];")
            posted = self.post("get_download_folder",
                               key_headers("application/json"), "blob")
        finally:
            self.app.driver.switch_to_parent()
        return api, posted

    def test_sandboxed_and_foreign_frames_have_no_page_api_and_are_refused_unread(self):
        # Our own pages' content security policy lets them frame only our own scheme: the frame
        # of another origin is put in a page of a third origin (both loopback origins, which a
        # test build lets the window show).
        other = self.origin.replace("127.0.0.1", "localhost")
        cases = [
            ("a sandboxed frame", "zerovo://localhost/index.html",
             "frame.setAttribute('sandbox', 'allow-scripts'); frame.srcdoc = '<p>inner</p>';",
             "null"),
            ("a sandboxed frame of our own pages", "zerovo://localhost/index.html",
             "frame.setAttribute('sandbox', 'allow-scripts');"
             "frame.src = 'zerovo://localhost/offline.html';", "null"),
            ("a frame of another origin", self.origin + "/page.html",
             "frame.src = '%s/page.html';" % other, other),
        ]
        for name, page, setup, origin in cases:
            with self.subTest(name):
                self.app.driver.navigate(page)
                if page.startswith("http"):
                    # Nor has the page around it.
                    self.assertEqual(self.app.driver.execute("return typeof window.__ZEROVO__;"),
                                     "undefined")
                api, posted = self.frame_probe(setup)
                self.assertEqual(api, [origin, "undefined"])
                # Refused by the access check before its body (a Blob) is touched.
                self.assertEqual(posted, {"status": 400, "transfer": None,
                                          "body": '"Command get_download_folder not allowed by ACL"'})
                self.setUp()
                self.assert_alive(name)

    def test_claims_of_sizes_reserve_nothing(self):
        pid = harness.program_pid(self.app.driver)
        self.assertIsNotNone(pid)
        call = "application/x-zerovo-bytes-call"
        piece = "application/x-zerovo-bytes-piece"
        cases = [
            ("a preamble that claims 2 GiB of text", "write_download_file", key_headers(call),
             "forged preamble", 0x7FFFFFF0, '"the arguments\' text is larger than a call may be"'),
            ("a preamble that claims 400 MiB of text", "write_download_file", key_headers(call),
             "forged preamble", 400 * MIB,
             '"the request body could not be read: the body is shorter than its preamble says"'),
            ("a piece of a 2 GiB transfer", "write_download_file",
             key_headers(piece, "put t1 %d 0" % (2 << 30)), "zeros", 1, '"File too large"'),
            ("a piece of a transfer one byte over the limit", "write_download_file",
             key_headers(piece, "put t2 %d 0" % (LIMIT + 1)), "zeros", PIECE, '"File too large"'),
            ("a piece far ahead of the first", "write_download_file",
             key_headers(piece, "put t3 %d %d" % (400 * MIB, 392 * MIB)), "zeros", PIECE,
             '"that piece of the call\'s bytes came too far ahead"'),
        ]
        for name, command, headers, kind, size, refusal in cases:
            with self.subTest(name):
                time.sleep(0.5)
                idle = harness.memory_kib(pid, "VmRSS")
                with open("/proc/%d/clear_refs" % pid, "w") as f:
                    f.write("5")
                # Three at once, as an attacker would.
                answers = [self.post(command, headers, kind, size) for _ in range(3)]
                rise = (harness.memory_kib(pid, "VmHWM") - idle) / 1024
                for answer in answers:
                    self.assertEqual(answer["status"], 400, answer)
                    self.assertEqual(answer["body"], refusal)
                self.assertLess(rise, 100, "MiB above idle")
                self.assert_alive(name)

    def test_held_bytes_stop_at_the_ceiling(self):
        piece = "application/x-zerovo-bytes-piece"
        answers = [self.post("write_download_file",
                             key_headers(piece, "put c%d %d 0" % (n, 20 * PIECE)), "zeros", PIECE)
                   for n in range(CEILING // PIECE + 1)]
        self.assertEqual([a["status"] for a in answers[:-1]], [200] * (CEILING // PIECE))
        self.assertEqual(answers[-1], {"status": 400, "transfer": None,
                                       "body": '"%s"' % CEILING_TEXT})
        # A call that carries bytes now gets the same clear error...
        refused = self.app.driver.execute_async(SETTLE % (
            "return api.invoke('write_download_file', {filename: 'a.wav', bytes: [1, 2, 3]});"))
        self.assertEqual(refused, {"error": CEILING_TEXT})
        # ...until the sweep drops the transfers nobody finished.
        time.sleep(STALE_SECONDS + 2)
        written = self.app.driver.execute_async(SETTLE % (
            "return api.invoke('write_download_file', {filename: 'a.wav', bytes: [1, 2, 3]});"))
        self.assertIn("ok", written)
        self.assert_alive("the ceiling")

    def test_the_benchmark_host_keeps_the_channels_rules(self):
        # The test build's host "bench" moves bytes with no command behind them: it must be no
        # way around the channel's rules.
        fetch = """
            const done = arguments[arguments.length - 1];
            const [path, method, headers, kind] = arguments;
            const init = {method, headers};
            if (kind === 'blob') init.body = new Blob(['{}']);
            if (kind === 'bytes') init.body = new Uint8Array(16);
            fetch('zerovo://bench/' + path, init).then(
                async (r) => done({status: r.status, body: await r.text()}),
                (e) => done({rejected: String(e)}));"""
        key = {"X-Zerovo-Call": harness.CALL_KEY}
        cases = [
            ("a Blob without the key", "sink", "POST", {}, "blob",
             {"status": 400, "body": WITHOUT_KEY}),
            ("a Blob with the key, declared as JSON", "sink", "POST",
             dict(key, **{"Content-Type": "application/json"}), "blob",
             {"status": 400, "body": "the sink takes a body of type application/octet-stream"}),
            ("bytes with the key", "sink", "POST",
             dict(key, **{"Content-Type": "application/octet-stream"}), "bytes",
             {"status": 200, "body": "16"}),
            ("content over the limit", "prepare?size=%d" % (LIMIT + 1), "GET", {}, None,
             {"status": 400, "body": "at most %d bytes" % LIMIT}),
        ]
        for name, path, method, headers, kind, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.app.driver.execute_async(fetch, path, method, headers, kind),
                                 expected)
                self.assert_alive(name)
        # Only our own pages: not a sandboxed frame, not a page of another origin.
        self.app.driver.navigate(self.origin + "/page.html")
        answer = self.app.driver.execute_async(fetch, "bytes?offset=0&length=4", "GET", {}, None)
        self.assertEqual(answer.get("status"), 403, answer)
        self.setUp()
        self.assert_alive("a foreign page")

    def test_an_answer_never_fetched_is_dropped_by_the_timer(self):
        path = os.path.join(self.app.home, "Music", "large.wav")
        answer = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            fetch('zerovo://ipc/read_local_file_for_upload', {method: 'POST',
                  headers: {'Content-Type': 'application/json', 'X-Zerovo-Call': arguments[1],
                            Accept: 'application/x-zerovo-bytes-answer'},
                  body: JSON.stringify({path: arguments[0]})})
              .then((r) => done({status: r.status, transfer: r.headers.get('X-Zerovo-Transfer')}),
                    (e) => done({error: String(e)}));""", path, harness.CALL_KEY)
        self.assertEqual(answer["status"], 200, answer)
        transfer, total = answer["transfer"].split(" ")
        self.assertEqual(int(total), PIECE + 5)
        # No other traffic: the timer alone drops it.
        time.sleep(STALE_SECONDS + 2)
        piece = self.post("read_local_file_for_upload",
                          key_headers("application/x-zerovo-bytes-piece",
                                      "get %s %d" % (transfer, PIECE)), "zeros", 0)
        self.assertEqual(piece["body"], '"the answer\'s bytes are no longer kept"')
        self.assert_alive("an unfetched answer")


if __name__ == "__main__":
    unittest.main()
