"""The program beside a bare WebKitGTK window (bench/bare_webview), in one run with the rounds
interleaved; run on demand (not part of the test run):

    cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \\
          -DZEROVO_TEST_BUILD=ON -DZEROVO_BUILD_BENCH=ON
    cmake --build build-bench
    scripts/run-e2e.sh build-bench/src/mirelo-zerovo bench/bare_window_bench.py

Prints, per round and as medians with their spread:
- start-up: exec to the first dark frame and to the page painted (the frame probe of
  tests/e2e/fixtures/frame_probe), for the bare window painted the same colour and for ours;
- small calls per second, sequentially and 16 in flight: the bare window's scheme and its
  script message handler, and ours through the page API for a command that runs on the runtime
  (get_download_folder) and one that does not (plugin:app|version).

ZEROVO_BENCH_ROUNDS (default 5) sets the rounds, ZEROVO_BENCH_CALLS (default 1000) the calls of
each kind in a round. Our program runs without the test build's call record, and is measured
only once the offline page has settled."""

import json
import os
import shutil
import statistics
import subprocess
import tempfile
import unittest

import harness

ROUNDS = int(os.environ.get("ZEROVO_BENCH_ROUNDS", "5"))
CALLS = int(os.environ.get("ZEROVO_BENCH_CALLS", "1000"))
QUIET = harness.BENCH_ENV

# The same loops as the bare window's page, through the page API.
CALL_RATES_SCRIPT = """
const done = arguments[arguments.length - 1];
const [command, count] = arguments;
const call = () => window.__ZEROVO__.core.invoke(command);
async function sequential() {
  const start = performance.now();
  for (let i = 0; i < count; i++) await call();
  return count * 1000 / (performance.now() - start);
}
async function inFlight(width) {
  let next = 0;
  const worker = async () => { while (next < count) { next++; await call(); } };
  const start = performance.now();
  await Promise.all(Array.from({length: width}, worker));
  return count * 1000 / (performance.now() - start);
}
(async () => {
  for (let i = 0; i < 50; i++) await call();
  done({sequential: await sequential(), in_flight: await inFlight(16)});
})().catch((error) => done({error: String(error)}));
"""


def bare_webview():
    path = os.environ.get("ZEROVO_BARE_WEBVIEW")
    if not path:
        build = os.path.dirname(os.path.dirname(os.path.abspath(harness.binary())))
        path = os.path.join(build, "bench", "bare_webview")
    if not os.path.exists(path):
        raise unittest.SkipTest("bench/bare_webview is not built (ZEROVO_BUILD_BENCH=ON)")
    return path


def probe(program):
    home = tempfile.mkdtemp(prefix="zerovo-bench-")
    try:
        harness.wait_no_instance()
        out = os.path.join(home, "frames.json")
        subprocess.run([harness.frame_probe(), out, "20", program],
                       env=harness.program_env(home, QUIET), check=True, timeout=90,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, encoding="utf-8") as file:
            return json.load(file)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def bare_call_rates():
    home = tempfile.mkdtemp(prefix="zerovo-bench-")
    try:
        harness.wait_no_instance()
        done = subprocess.run([bare_webview(), "--calls", str(CALLS)],
                              env=harness.program_env(home, QUIET), check=True, timeout=300,
                              capture_output=True, text=True)
        return json.loads(done.stdout.strip().splitlines()[-1])
    finally:
        shutil.rmtree(home, ignore_errors=True)


def our_call_rates():
    app = harness.App(env_extra=QUIET)
    try:
        app.wait_for_page()
        rates = {}
        for name, command in (("runtime", "get_download_folder"), ("loop", "plugin:app|version")):
            got = app.driver.execute_async(CALL_RATES_SCRIPT, command, CALLS)
            if "error" in got:
                raise AssertionError("%s failed: %s" % (command, got["error"]))
            rates[name + "_sequential"] = got["sequential"]
            rates[name + "_16"] = got["in_flight"]
        return rates
    finally:
        app.close()


def load():
    with open("/proc/loadavg", encoding="utf-8") as file:
        return " / ".join(file.read().split()[:3])


def verdict(values, goal_met):
    """MET when the median meets the goal; the spread is printed beside it."""
    values = [value for value in values if value is not None]
    return "MET" if values and goal_met(statistics.median(values)) else "not met"


def summary(values):
    values = [value for value in values if value is not None]
    if not values:
        return "never"
    return "%9.2f  (%.2f to %.2f, %d rounds)" % (statistics.median(values), min(values),
                                               max(values), len(values))


class BareWindowBench(unittest.TestCase):
    def test_against_the_bare_window(self):
        bare, ours = bare_webview(), harness.binary()
        frames = {"bare": [], "ours": []}
        calls = {"bare": [], "ours": []}
        print("\nload (1 / 5 / 15 minutes) at the start: %s" % load())
        for round_number in range(1, ROUNDS + 1):
            # Interleaved, with the order turned each round, so that what the machine does
            # meanwhile falls on both alike.
            order = (("bare", bare), ("ours", ours))
            for name, program in order if round_number % 2 else reversed(order):
                frames[name].append(probe(program))
            for name in ("bare", "ours") if round_number % 2 else ("ours", "bare"):
                calls[name].append(bare_call_rates() if name == "bare" else our_call_rates())
            print("\nround %d: first dark frame bare %s ms, ours %s ms; calls bare %s, ours %s"
                  % (round_number, frames["bare"][-1]["first_dark_frame_ms"],
                     frames["ours"][-1]["first_dark_frame_ms"],
                     {k: round(v) for k, v in calls["bare"][-1].items()},
                     {k: round(v) for k, v in calls["ours"][-1].items()}))

        print("\nstart-up (ms from exec), median (min to max)")
        for key in ("first_dark_frame_ms", "page_ms"):
            for name in ("bare", "ours"):
                print("  %-20s %-5s %s" % (key, name, summary([run[key] for run in frames[name]])))
            print("  light frames: bare %s, ours %s"
                  % ([run["light_frames"] for run in frames["bare"]],
                     [run["light_frames"] for run in frames["ours"]]))
        dark = [o["first_dark_frame_ms"] / b["first_dark_frame_ms"]
                for b, o in zip(frames["bare"], frames["ours"])
                if o["first_dark_frame_ms"] and b["first_dark_frame_ms"]]
        print("  ours / bare, first dark frame: %s   (goal <= 1.0) %s"
              % (summary(dark), verdict(dark, lambda median: median <= 1.0)))
        light = sum(run["light_frames"] for run in frames["ours"])
        print("  light frames of ours in %d starts: %d   (goal 0) %s"
              % (len(frames["ours"]), light, "MET" if light == 0 else "not met"))

        print("\nsmall calls per second, median (min to max)")
        for key in ("scheme_sequential", "scheme_16", "message_sequential", "message_16"):
            print("  bare %-22s %s" % (key, summary([run[key] for run in calls["bare"]])))
        for key in ("runtime_sequential", "runtime_16", "loop_sequential", "loop_16"):
            print("  ours %-22s %s" % (key, summary([run[key] for run in calls["ours"]])))
        for ours_key, bare_key in (("runtime_sequential", "scheme_sequential"),
                                   ("runtime_16", "scheme_16"),
                                   ("loop_sequential", "scheme_sequential"),
                                   ("loop_16", "scheme_16")):
            ratios = [o[ours_key] / b[bare_key] for b, o in zip(calls["bare"], calls["ours"])]
            print("  ours %s / bare %s: %s   (goal >= 1.0) %s"
                  % (ours_key, bare_key, summary(ratios),
                     verdict(ratios, lambda median: median >= 1.0)))
        for key in ("runtime_sequential", "runtime_16", "loop_sequential", "loop_16"):
            flight = key.split("_")[1]
            ratios = [o[key] / b["message_" + flight] for b, o in zip(calls["bare"], calls["ours"])]
            print("  ours %s / bare message_%s: %s   (for the record)"
                  % (key, flight, summary(ratios)))
        print("\nload (1 / 5 / 15 minutes) at the end: %s" % load())


if __name__ == "__main__":
    unittest.main()
