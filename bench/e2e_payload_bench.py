"""Large payloads end to end in the real window, run on demand (not part of the test run):

    scripts/run-e2e.sh build-dev/src/mirelo-zerovo bench/e2e_payload_bench.py

Inside the page it times
  - write_download_file with a byte array of ZEROVO_BENCH_MIB MiB (default 100), against the
    page's own JSON.stringify of the same arguments, and checks the written file;
  - read_local_file_for_upload of a file of that size, against the page's own JSON.parse of the
    same answer text, and checks the bytes received.
It prints both times and their ratio (how many times the page's own JSON work the whole call
takes: page -> scheme request -> task -> file and back)."""

import os
import time
import unittest

import harness

MIB = int(os.environ.get("ZEROVO_BENCH_MIB", "100"))
SIZE = MIB * 1024 * 1024
SCRIPT_TIMEOUT = 600  # seconds

# The content: byte i is (i mod 256) xor (i / 256 mod 256), so every value occurs equally often
# (the same digit mix as random data) and the file is quick to check here.
WRITE_SCRIPT = """
const done = arguments[arguments.length - 1];
const size = arguments[0];
const bytes = new Array(size);
for (let i = 0; i < size; i++) bytes[i] = (i & 255) ^ ((i >>> 8) & 255);
const args = {filename: 'bench.wav', bytes: bytes};
let start = performance.now();
let text = JSON.stringify(args);
const stringifyMs = performance.now() - start;
const textLength = text.length;
text = null;
start = performance.now();
window.__ZEROVO__.core.invoke('write_download_file', args).then(
    (path) => done({stringifyMs, invokeMs: performance.now() - start, textLength, path}),
    (error) => done({error: String(error)}));
"""

READ_SCRIPT = """
const done = arguments[arguments.length - 1];
const [path, samples] = arguments;
let start = performance.now();
window.__ZEROVO__.core.invoke('read_local_file_for_upload', {path: path}).then((payload) => {
  const invokeMs = performance.now() - start;
  let text = JSON.stringify(payload);
  const textLength = text.length;
  start = performance.now();
  const again = JSON.parse(text);
  const parseMs = performance.now() - start;
  text = null;
  done({invokeMs, parseMs, textLength, filename: payload.filename, mime: payload.mime_type,
        length: payload.bytes.length, same: again.bytes.length === payload.bytes.length,
        sampled: samples.map((i) => payload.bytes[i])});
}, (error) => done({error: String(error)}));
"""


def expected_content(size):
    blocks = [bytes((x ^ k) for x in range(256)) for k in range(256)]
    whole = b"".join(blocks[k & 255] for k in range(size // 256))
    return whole + bytes((x ^ ((size // 256) & 255)) for x in range(size % 256))


def put_sample_file(home):
    music = os.path.join(home, "Music")
    os.makedirs(music, exist_ok=True)
    with open(os.path.join(music, "bench-read.wav"), "wb") as out:
        out.write(os.urandom(SIZE))


def run_script(app, script, *args):
    app.driver.command("POST", "/timeouts", {"script": SCRIPT_TIMEOUT * 1000})
    return app.driver.command("POST", "/execute/async", {"script": script, "args": list(args)},
                              timeout=SCRIPT_TIMEOUT + 30)


def report(title, call_ms, own_title, own_ms, text_length):
    print("\n%s, %d MiB (%.0f MB of JSON text):" % (title, MIB, text_length / 1e6))
    print("  %-38s %9.0f ms" % (own_title, own_ms))
    print("  %-38s %9.0f ms" % ("the whole call", call_ms))
    print("  %-38s %9.2f" % ("ratio", call_ms / own_ms), flush=True)


class PayloadBench(harness.AppTestCase):
    env_extra = harness.BENCH_ENV
    prepare_home = staticmethod(put_sample_file)

    def test_write_download_file(self):
        answer = run_script(self.app, WRITE_SCRIPT, SIZE)
        self.assertNotIn("error", answer)
        with open(answer["path"], "rb") as written:
            content = written.read()
        self.assertEqual(len(content), SIZE)
        self.assertTrue(content == expected_content(SIZE), "the written file differs")
        report("write_download_file", answer["invokeMs"], "JSON.stringify in the page",
               answer["stringifyMs"], answer["textLength"])

    def test_read_local_file_for_upload(self):
        path = os.path.join(self.app.home, "Music", "bench-read.wav")
        with open(path, "rb") as source:
            content = source.read()
        samples = [0, 1, SIZE // 3, SIZE // 2, SIZE - 2, SIZE - 1] + list(range(1000, SIZE, SIZE // 997))
        answer = run_script(self.app, READ_SCRIPT, path, samples)
        self.assertNotIn("error", answer)
        self.assertEqual((answer["filename"], answer["mime"]), ("bench-read.wav", "audio/wav"))
        self.assertEqual(answer["length"], SIZE)
        self.assertTrue(answer["same"])
        self.assertEqual(answer["sampled"], [content[i] for i in samples])
        report("read_local_file_for_upload", answer["invokeMs"], "JSON.parse in the page",
               answer["parseMs"], answer["textLength"])


if __name__ == "__main__":
    unittest.main()

