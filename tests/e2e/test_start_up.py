"""What a start shows: every frame of the window, from the first, is as dark as the pages.
The frame probe starts the program and grabs the window's part of the screen as often as the X
server allows until the start page has painted."""

import os
import shutil
import tempfile
import unittest

import harness

STARTS = 3


class FirstFrameTest(unittest.TestCase):
    def test_every_frame_of_a_start_is_dark(self):
        for start in range(STARTS):
            home = tempfile.mkdtemp(prefix="zerovo-e2e-")
            try:
                first_png = (os.path.join(harness.artifacts_folder(), "start-first-frame.png")
                             if start == 0 else None)
                seen = harness.probe_start(home, first_frame_png=first_png)
            finally:
                shutil.rmtree(home, ignore_errors=True)
            with self.subTest(start=start):
                self.assertIsNotNone(seen["first_frame_ms"], seen)
                self.assertIsNotNone(seen["page_ms"], "the start page never painted")
                # No frame lighter than the pages' dark background, the very first included.
                self.assertEqual(seen["light_frames"], 0, seen["frames"])
                self.assertEqual(seen["first_dark_frame_ms"], seen["first_frame_ms"])


if __name__ == "__main__":
    unittest.main()
