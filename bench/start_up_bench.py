"""What a start shows, measured in the real window; run on demand (not part of the test run):

    scripts/run-e2e.sh build-dev/src/mirelo-zerovo bench/start_up_bench.py

Starts the program ZEROVO_BENCH_STARTS times (default 5) under the frame probe
(tests/e2e/fixtures/frame_probe, built beside the program as tests/e2e/zerovo_frame_probe) and
prints, per start and as medians, the time from exec to the first frame of the window, to its
first dark frame, to the frame from which it stays dark (the first dark frame after the last
light one) and to the first frame with the start page painted, and how many light frames it
saw."""

import os
import shutil
import statistics
import tempfile
import unittest

import harness

STARTS = int(os.environ.get("ZEROVO_BENCH_STARTS", "5"))


def shown(value):
    return "   never" if value is None else "%8.1f" % value


class StartUpBench(unittest.TestCase):
    def test_start_up_frames(self):
        runs = []
        for _ in range(STARTS):
            home = tempfile.mkdtemp(prefix="zerovo-bench-")
            try:
                runs.append(harness.probe_start(home))
            finally:
                shutil.rmtree(home, ignore_errors=True)
        print("\nexec to (ms)   first frame  first dark  stays dark  page painted  light frames")
        for n, run in enumerate(runs, 1):
            first_colour = run["frames"][0]["mean"] if run["frames"] else None
            print("start %d       %s    %s    %s      %s   %4d   (first frame: mean luma %s)"
                  % (n, shown(run["first_frame_ms"]), shown(run["first_dark_frame_ms"]),
                     shown(run["stays_dark_from_ms"]), shown(run["page_ms"]),
                     run["light_frames"], first_colour))
        for key, name in (("first_frame_ms", "first frame"),
                          ("first_dark_frame_ms", "first dark frame"),
                          ("stays_dark_from_ms", "stays dark from"),
                          ("page_ms", "page painted")):
            values = [run[key] for run in runs if run[key] is not None]
            if values:
                print("median %-18s %8.1f ms  (%d of %d starts)"
                      % (name, statistics.median(values), len(values), len(runs)))


if __name__ == "__main__":
    unittest.main()
