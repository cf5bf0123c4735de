"""Byte payloads and the offline library through the command channel, in the real window under
Xvfb, run on demand (not part of the test run):

    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEROVO_TEST_BUILD=ON
    cmake --build build-test
    scripts/run-e2e.sh build-test/src/mirelo-zerovo bench/e2e_channel_bench.py

Environment: ZEROVO_BENCH_MIB (default "100,400"), ZEROVO_BENCH_DIRECTIONS (default "read,write"), ZEROVO_BENCH_ROUNDS (default 3),
ZEROVO_BENCH_JSON_MIB (sizes that also run the old JSON path; default 100),
ZEROVO_BENCH_ENTRIES (default "10000,40000"), ZEROVO_BENCH_SKIP (any of
"small,payload,array,library"), ZEROVO_BENCH_SMALL_CALLS (calls per round of the small-call
rates, default 1000).

Small calls: the rate of one trivial command (plugin:app|version, answered on the main loop) and
of get_download_folder (a command of the runtime), one call after the other and 16 on their way
at once, through window.__ZEROVO__.core.invoke.

For each size and direction, side by side, timed in the page from the call to the bytes in hand:
  (a) raw: the same bytes through our scheme with no command behind them (host "bench" of a
      test build), in the same 8 MiB pieces that the channel uses (writes two on their way at
      once, as the page API sends them, and also one at a time), and as one single body;
  (b) json: the old JSON path (JSON.stringify / a JSON body / TextDecoder + JSON.parse);
  (c) new: window.__ZEROVO__.core.invoke, which picks the binary form.
Each figure is the median of the rounds with the spread (lowest to highest). At 1 KiB each
round times 200 calls. The peak memory of the program process (VmHWM, reset before each call)
beyond its size just before the call is printed for the new path. get_offline_library is timed
with N stored entries and N sample files in the download folder."""

import os
import statistics
import time
import unittest

import harness

MIB = 1024 * 1024
SIZES = [int(x) for x in os.environ.get("ZEROVO_BENCH_MIB", "100,400").split(",") if x]
JSON_SIZES = [int(x) for x in os.environ.get("ZEROVO_BENCH_JSON_MIB", "100").split(",") if x]
ROUNDS = int(os.environ.get("ZEROVO_BENCH_ROUNDS", "3"))
ENTRIES = [int(x) for x in os.environ.get("ZEROVO_BENCH_ENTRIES", "10000,40000").split(",") if x]
SKIP = os.environ.get("ZEROVO_BENCH_SKIP", "").split(",")
DIRECTIONS = os.environ.get("ZEROVO_BENCH_DIRECTIONS", "read,write").split(",")
SCRIPT_TIMEOUT = 900
SMALL_CALLS = 200
RATE_CALLS = int(os.environ.get("ZEROVO_BENCH_SMALL_CALLS", "1000"))
PIECE = 8 * MIB
# The phases of a get_offline_library call, timed in the page on a call made by hand.
PHASES = {"headers": "answered", "body": "body arrived", "decode": "decoded", "parse": "parsed"}

PAGE_HELPERS = """
const PIECE = %d;
const IN_FLIGHT = 3;  // pieces of a write on their way at once, as the page API sends them
const content = (size) => {
  const bytes = new Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i & 255) ^ ((i >>> 8) & 255);
  return bytes;
};
const jsonCall = async (cmd, args, key) => {
  const response = await fetch('zerovo://ipc/' + cmd, {method: 'POST',
      headers: {'Content-Type': 'application/json', 'X-Zerovo-Call': key},
      body: JSON.stringify(args)});
  const body = JSON.parse(new TextDecoder().decode(await response.arrayBuffer()));
  if (!response.ok) throw body;
  return body;
};
const rawRead = async (size, single) => {
  const out = new Uint8Array(size);
  const step = single ? size : PIECE;
  for (let o = 0; o < size || o === 0; o += step) {
    const r = await fetch('zerovo://bench/bytes?offset=' + o + '&length=' + Math.min(step, size - o));
    out.set(new Uint8Array(await r.arrayBuffer()), o);
    if (size === 0) break;
  }
  return out;
};
const rawWrite = async (bytes, single, inFlight, key) => {
  const step = single ? bytes.length : PIECE;
  const sending = [];
  for (let o = 0; o < bytes.length; o += step) {
    if (sending.length >= inFlight) await (await sending.shift()).text();
    sending.push(fetch('zerovo://bench/sink', {method: 'POST',
        headers: {'Content-Type': 'application/octet-stream', 'X-Zerovo-Call': key},
        body: bytes.subarray(o, o + step)}));
  }
  for (const response of sending) await (await response).text();
};
""" % PIECE

# One round of one way: {ms, check}. The content is made before the clock starts.
ROUND = PAGE_HELPERS + """
const done = arguments[arguments.length - 1];
const [way, direction, size, path, calls, key] = arguments;
(async () => {
  const api = window.__ZEROVO__.core;
  const bytes = direction === 'write' ? content(size) : null;
  const typed = way.startsWith('raw') && bytes ? Uint8Array.from(bytes) : null;
  if (way.startsWith('raw') && direction === 'read') {
    await (await fetch('zerovo://bench/prepare?size=' + size)).text();
  }
  const single = way === 'raw-single';
  let last = null;
  const start = performance.now();
  for (let n = 0; n < calls; n++) {
    if (direction === 'read') {
      if (way === 'raw-array') {
        // The raw transfer, then the plain array built as the page API builds it.
        const typed = await rawRead(size, false);
        last = new Array(size).fill(0);
        for (let i = 0; i < size; i++) last[i] = typed[i];
      } else if (way.startsWith('raw')) last = await rawRead(size, single);
      else if (way === 'json') last = (await jsonCall('read_local_file_for_upload', {path}, key)).bytes;
      else last = (await api.invoke('read_local_file_for_upload', {path})).bytes;
    } else {
      if (way.startsWith('raw')) last = await rawWrite(typed, single, way === 'raw-one' ? 1 : IN_FLIGHT, key);
      else if (way === 'json') last = await jsonCall('write_download_file', {filename: 'bench.wav', bytes}, key);
      else last = await api.invoke('write_download_file', {filename: 'bench.wav', bytes});
    }
  }
  const ms = (performance.now() - start) / calls;
  let check = null;
  if (direction === 'read' && last) {
    check = {length: last.length, plain: Array.isArray(last),
             sampled: [0, 1, 255, 256, 65537, size - 1].filter((i) => i >= 0 && i < size)
                 .map((i) => last[i])};
  }
  done({ms, check});
})().catch((e) => done({error: String(e)}));
"""

# Calls per second of one command: `calls` calls, `inFlight` of them on their way at once.
RATE = """
const done = arguments[arguments.length - 1];
const [cmd, calls, inFlight] = arguments;
(async () => {
  const api = window.__ZEROVO__.core;
  let next = 0;
  const worker = async () => {
    while (next < calls) {
      next++;
      await api.invoke(cmd);
    }
  };
  const start = performance.now();
  await Promise.all(Array.from({length: inFlight}, worker));
  done({rate: calls / ((performance.now() - start) / 1000)});
})().catch((e) => done({error: String(e)}));
"""

# One get_offline_library call made by hand, timed phase by phase.
LIBRARY_PHASES = """
const done = arguments[arguments.length - 1];
const key = arguments[0];
(async () => {
  const t0 = performance.now();
  const response = await fetch('zerovo://ipc/get_offline_library', {method: 'POST',
      headers: {'Content-Type': 'application/json', 'X-Zerovo-Call': key}, body: '{}'});
  const t1 = performance.now();
  const buffer = await response.arrayBuffer();
  const t2 = performance.now();
  const text = new TextDecoder().decode(buffer);
  const t3 = performance.now();
  const items = JSON.parse(text);
  const t4 = performance.now();
  done({headers: t1 - t0, body: t2 - t1, decode: t3 - t2, parse: t4 - t3, n: items.length});
})().catch((e) => done({error: String(e)}));
"""

PLAIN_ARRAY = """
const done = arguments[arguments.length - 1];
const size = arguments[0];
const typed = new Uint8Array(size);
for (let i = 0; i < size; i++) typed[i] = i * 7 & 255;
const ways = {
  'Array.from': (t) => Array.from(t),
  'new Array(n) + loop': (t) => { const a = new Array(t.length); for (let i = 0; i < t.length; i++) a[i] = t[i]; return a; },
  '[] + push loop': (t) => { const a = []; for (let i = 0; i < t.length; i++) a.push(t[i]); return a; },
  'spread [...t]': (t) => [...t],
  'Array.prototype.slice.call': (t) => Array.prototype.slice.call(t),
};
const out = {};
for (const [name, f] of Object.entries(ways)) {
  const times = [];
  for (let r = 0; r < 3; r++) {
    const s = performance.now();
    const a = f(typed);
    times.push(performance.now() - s);
    if (a.length !== size || a[size - 1] !== typed[size - 1]) times.push(NaN);
  }
  out[name] = times;
}
done(out);
"""


def expected_byte(i):
    return (i & 255) ^ ((i >> 8) & 255)


def spread(values):
    return "%9.0f ms (%6.0f-%6.0f)" % (statistics.median(values), min(values), max(values))


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def make_library(home, count, start=0):
    folder = os.path.join(home, "Downloads", "Mirelo Zerovo")
    os.makedirs(folder, exist_ok=True)
    for i in range(start, count):
        with open(os.path.join(folder, "Sample %06d.wav" % (2 * i)), "wb") as f:
            f.write(b"RIFF")
    return [{"asset_id": "asset-%d" % i, "title": "Sample %d" % i,
             "filename": ("Sample %06d.wav" % i).upper(), "genre": "house", "instrument": None,
             "bpm": 120, "musical_key": None, "sample_type": None, "duration_ms": None,
             "downloaded_at": "2024-%02d-%02dT10:00:00Z" % (1 + i % 12, 1 + i % 28)}
            for i in range(start, count)]


def prepare(home):
    music = os.path.join(home, "Music")
    os.makedirs(music)
    for mib in SIZES:
        size = mib * MIB
        block = bytes(expected_byte(i) for i in range(65536))
        with open(os.path.join(music, "bench-%d.wav" % mib), "wb") as out:
            for _ in range(size // 65536):
                out.write(block)
    with open(os.path.join(music, "bench-small.wav"), "wb") as out:
        out.write(bytes(expected_byte(i) for i in range(1024)))
    # The library is made by its own test, not here: the offline page that the window shows
    # lists the library whenever it loads, and the payload rounds reload it for each large
    # round, so a library made here would be listed and drawn while those rounds are timed.


class ChannelBench(harness.AppTestCase):
    env_extra = harness.BENCH_ENV
    prepare_home = staticmethod(prepare)

    def run_round(self, way, direction, size, path, calls=1):
        if size >= 64 * MIB:
            # A fresh page for each large round: the arrays of the rounds before (8 bytes per
            # value in the engine, 3.2 GB at 400 MiB) are otherwise collected too late.
            self.app.driver.command("POST", "/refresh", {}, timeout=60)
            self.app.wait_for_page()
        self.app.driver.command("POST", "/timeouts", {"script": SCRIPT_TIMEOUT * 1000})
        answer = self.app.driver.command(
            "POST", "/execute/async",
            {"script": ROUND, "args": [way, direction, size, path, calls, harness.CALL_KEY]},
            timeout=SCRIPT_TIMEOUT + 30)
        self.assertNotIn("error", answer, (way, direction, size))
        if answer["check"] is not None:
            check = answer["check"]
            self.assertEqual(check["length"], size)
            indexes = [i for i in (0, 1, 255, 256, 65537, size - 1) if 0 <= i < size]
            self.assertEqual(check["sampled"], [expected_byte(i) for i in indexes])
            self.assertEqual(check["plain"], way == "raw-array" or not way.startswith("raw"))
        return answer["ms"]

    def measure(self, way, direction, size, path, calls=1):
        return [self.run_round(way, direction, size, path, calls) for _ in range(ROUNDS)]

    def peak_beyond_idle(self, direction, size, path):
        pid = harness.program_pid(self.app.driver)
        if pid is None:
            return None
        time.sleep(1)
        idle = harness.memory_kib(pid, "VmRSS")
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
        self.run_round("new", direction, size, path)
        return (harness.memory_kib(pid, "VmHWM") - idle) / 1024

    def test_a0_small_calls(self):
        if "small" in SKIP:
            self.skipTest("skipped")
        print("\nsmall calls per second, %d calls a round (load %s):" % (RATE_CALLS, load()))
        self.app.driver.command("POST", "/timeouts", {"script": SCRIPT_TIMEOUT * 1000})
        ways = [(cmd, flight) for cmd in ("plugin:app|version", "get_download_folder")
                for flight in (1, 16)]
        rates = {way: [] for way in ways}
        # The ways take turns, round by round, so that the machine's load falls on all alike.
        for _ in range(ROUNDS + 2):
            for cmd, flight in ways:
                answer = self.app.driver.command(
                    "POST", "/execute/async", {"script": RATE, "args": [cmd, RATE_CALLS, flight]},
                    timeout=SCRIPT_TIMEOUT + 30)
                self.assertNotIn("error", answer, (cmd, flight))
                rates[(cmd, flight)].append(answer["rate"])
        for (cmd, flight), values in rates.items():
            print("  %-22s %-12s %7.0f calls/s (%.0f-%.0f)" % (
                cmd, "sequential" if flight == 1 else "%d in flight" % flight,
                statistics.median(values), min(values), max(values)), flush=True)

    def test_a_payloads(self):
        if "payload" in SKIP:
            self.skipTest("skipped")
        music = os.path.join(self.app.home, "Music")
        print("\nload before: %s" % load())
        results = {}
        print("\n%-34s %-26s %-26s %-26s" % ("", "(a) raw, no command", "(b) old JSON path",
                                              "(c) new path"))
        for direction in DIRECTIONS:
            path = os.path.join(music, "bench-small.wav")
            # The ways take turns, round by round: small calls are sensitive to whatever else
            # the machine is doing at the moment.
            row = {"raw": [], "json": [], "new": []}
            for _ in range(ROUNDS):
                for way in row:
                    row[way].append(self.run_round(way, direction, 1024, path, SMALL_CALLS))
            print("%-34s %-26s %-26s %-26s" % (
                "%s 1 KiB (per call)" % direction,
                "%9.3f ms (%.3f-%.3f)" % (statistics.median(row["raw"]), min(row["raw"]), max(row["raw"])),
                "%9.3f ms (%.3f-%.3f)" % (statistics.median(row["json"]), min(row["json"]), max(row["json"])),
                "%9.3f ms (%.3f-%.3f)" % (statistics.median(row["new"]), min(row["new"]), max(row["new"]))),
                flush=True)
            results[(direction, 1024)] = row
            for mib in SIZES:
                size = mib * MIB
                path = os.path.join(music, "bench-%d.wav" % mib)
                # The ways take turns round by round, as for the small calls.
                ways = ["raw", "new"] + (["raw-array"] if direction == "read" else [])
                row = {way: [] for way in ways}
                for _ in range(ROUNDS):
                    for way in ways:
                        row[way].append(self.run_round(way, direction, size, path))
                if mib in JSON_SIZES:
                    row["json"] = self.measure("json", direction, size, path)
                row["raw-single"] = self.measure("raw-single", direction, size, path) \
                    if mib == min(SIZES) else None
                row["raw-one"] = self.measure("raw-one", direction, size, path) \
                    if mib == min(SIZES) and direction == "write" else None
                results[(direction, size)] = row
                print("%-34s %-26s %-26s %-26s" % (
                    "%s %d MiB" % (direction, mib), spread(row["raw"]),
                    spread(row["json"]) if "json" in row else "(not run)", spread(row["new"])),
                    flush=True)
                if row.get("raw-array"):
                    print("%-34s %-26s" % ("  raw + the page's plain array", spread(row["raw-array"])),
                          flush=True)
                if row["raw-single"]:
                    print("%-34s %-26s" % ("  raw as one single body", spread(row["raw-single"])),
                          flush=True)
                if row["raw-one"]:
                    print("%-34s %-26s" % ("  raw, pieces one at a time", spread(row["raw-one"])),
                          flush=True)
            for mib in SIZES[:1]:
                peak = self.peak_beyond_idle(direction, mib * MIB,
                                             os.path.join(music, "bench-%d.wav" % mib))
                if peak is not None:
                    print("  peak memory of the program beyond idle, new path, %s %d MiB: "
                          "%.0f MiB (goal <= %d MiB)" % (direction, mib, peak, mib + 64),
                          flush=True)
        print("\nload after: %s" % load())
        print("\ngoals (medians; the spread is that of the rounds above):")
        for direction in DIRECTIONS:
            for mib in SIZES:
                row = results[(direction, mib * MIB)]
                new = statistics.median(row["new"])
                base, limit = (("raw-array", 1.15) if direction == "read" else ("raw", 1.5))
                ratio = new / statistics.median(row[base])
                print("  %s %d MiB: new / %s = %.2f (goal <= %.2f) %s" % (
                    direction, mib, base, ratio, limit, "MET" if ratio <= limit else "not met"))
            small = results[(direction, 1024)]
            print("  %s 1 KiB: new %.3f ms against JSON %.3f ms" % (
                direction, statistics.median(small["new"]), statistics.median(small["json"])))
            if 100 in SIZES:
                row = results[(direction, 100 * MIB)]
                new = statistics.median(row["new"])
                print("  %s 100 MiB: new / raw = %.2f (for the record)" % (
                    direction, new / statistics.median(row["raw"])))
                if row.get("raw-one"):
                    print("  %s 100 MiB: new / raw with pieces one at a time = %.2f" % (
                        direction, new / statistics.median(row["raw-one"])))
                if "json" in row:
                    print("  %s 100 MiB: JSON / new = %.2f (goal >= %d)" % (
                        direction, statistics.median(row["json"]) / new,
                        5 if direction == "read" else 3))
                for mib in SIZES:
                    if mib <= 100:
                        continue
                    print("  %s %d MiB / 100 MiB, new path = %.2f (goal <= %.1f); raw %.2f" % (
                        direction, mib,
                        statistics.median(results[(direction, mib * MIB)]["new"]) / new,
                        1.1 * mib / 100,
                        statistics.median(results[(direction, mib * MIB)]["raw"]) /
                        statistics.median(row["raw"])))

    def test_b_plain_array(self):
        if "payload" in SKIP or "array" in SKIP:
            self.skipTest("skipped")
        self.app.driver.command("POST", "/timeouts", {"script": SCRIPT_TIMEOUT * 1000})
        size = min(SIZES) * MIB
        answer = self.app.driver.command("POST", "/execute/async",
                                         {"script": PLAIN_ARRAY, "args": [size]},
                                         timeout=SCRIPT_TIMEOUT + 30)
        print("\nA plain array from a Uint8Array of %d MiB (3 rounds):" % min(SIZES))
        for name, times in answer.items():
            print("  %-28s %s" % (name, spread(times)))

    def test_c_offline_library(self):
        if "library" in SKIP or not ENTRIES:
            self.skipTest("skipped")
        print("\nget_offline_library, N stored entries + N sample files (load %s):" % load())
        medians = {}
        done = 0
        # The payload rounds wrote a sample of their own into the download folder.
        written = os.path.join(self.app.home, "Downloads", "Mirelo Zerovo", "bench.wav")
        if os.path.exists(written):
            os.remove(written)
        for count in ENTRIES:
            if count > done:
                entries = make_library(self.app.home, count, done)
                answer = self.app.invoke("sync_offline_downloads", {"entries": entries})
                self.assertEqual(answer, {"ok": None})
                done = count
            times = []
            phase_times = {}
            for _ in range(ROUNDS):
                answer = self.app.driver.execute_async("""
                    const done = arguments[arguments.length - 1];
                    const start = performance.now();
                    window.__ZEROVO__.core.invoke('get_offline_library', {}).then(
                        (items) => done({ms: performance.now() - start, items: items.length}),
                        (e) => done({error: String(e)}));""")
                self.assertEqual(answer.get("items"), count + count // 2)
                times.append(answer["ms"])
                phases = self.app.driver.execute_async(LIBRARY_PHASES, harness.CALL_KEY)
                self.assertEqual(phases.get("n"), count + count // 2)
                for name in PHASES:
                    phase_times.setdefault(name, []).append(phases[name])
            medians[count] = statistics.median(times)
            print("  %6d entries + %6d files: %s" % (count, count, spread(times)), flush=True)
            print("      by phase (medians of a plain call): %s" % ", ".join(
                "%s %.0f ms" % (PHASES[name], statistics.median(phase_times[name]))
                for name in PHASES), flush=True)
        if len(ENTRIES) > 1:
            print("  ratio %d / %d: %.2f (goal <= 4.4 for 4 times the entries)" % (
                ENTRIES[-1], ENTRIES[0], medians[ENTRIES[-1]] / medians[ENTRIES[0]]))


if __name__ == "__main__":
    unittest.main()
