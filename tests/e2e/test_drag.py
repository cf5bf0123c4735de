"""Dragging a sample out of the window into another program: start_file_drag from the page while
the mouse button is held (xdotool), the pointer carried over a small GTK program that takes
text/uri-list drops (tests/e2e/fixtures/drop_target, path in ZEROVO_DROP_TARGET) and released
there; a drag cancelled with Escape; the refusals the page gets; a call made while no button is
held, which starts no drag and is answered with null."""

import os
import subprocess
import tempfile
import threading
import time
import unittest

import harness
from test_plugins import START_CALL, find_window, xdotool

DROP_TITLE = "zerovo drop target"
DROP_GEOMETRY = (40, 40, 240, 240)  # x, y, width, height: beside the centred main window
ATTEMPTS = 3


def drop_target_program():
    path = os.environ.get("ZEROVO_DROP_TARGET")
    if not path or not os.path.exists(path):
        raise unittest.SkipTest("ZEROVO_DROP_TARGET does not name the drop-target program")
    return path


def centre(geometry):
    x, y, width, height = geometry
    return x + width // 2, y + height // 2


class FileDragTest(harness.AppTestCase):
    """Tests run in name order on one program."""

    @classmethod
    def setUpClass(cls):
        program = drop_target_program()
        super().setUpClass()
        cls.folder = os.path.join(cls.app.home, "Downloads", "Mirelo Zerovo")
        os.makedirs(cls.folder, exist_ok=True)
        cls.sample = os.path.join(cls.folder, "Kick 01 #1.wav")
        with open(cls.sample, "wb") as f:
            f.write(b"RIFF....WAVE")
        cls.work = tempfile.mkdtemp(prefix="zerovo-drop-")
        cls.received = os.path.join(cls.work, "received.txt")
        cls.target = subprocess.Popen(
            [program, cls.received, *map(str, DROP_GEOMETRY)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        target = find_window(DROP_TITLE)
        if target is None:
            cls.tearDownClass()
            raise AssertionError("the drop target did not show its window")
        time.sleep(0.5)
        cls.target_point = centre(harness.x_geometry(target))
        main = harness.x_window()
        if main is None:
            cls.tearDownClass()
            raise AssertionError("no main window")
        cls.press_point = centre(harness.x_geometry(main))

    @classmethod
    def tearDownClass(cls):
        xdotool("mouseup", "1")
        target = getattr(cls, "target", None)
        if target is not None:
            harness.stop_process(target)
        super().tearDownClass()

    def drops(self):
        if not os.path.exists(self.received):
            return []
        with open(self.received, encoding="utf-8") as f:
            return f.read().splitlines()

    def press_on_window(self):
        # (--sync would wait forever when the pointer is already there)
        xdotool("mousemove", *map(str, self.press_point))
        time.sleep(0.3)
        xdotool("mousedown", "1")
        time.sleep(0.3)

    def carry_to_target(self):
        """Moves the held pointer in steps onto the drop target and a little around on it, so
        that the drag sees it arrive."""
        (ax, ay), (tx, ty) = self.press_point, self.target_point
        steps = 25
        for i in range(1, steps + 1):
            xdotool("mousemove", str(ax + (tx - ax) * i // steps), str(ay + (ty - ay) * i // steps))
            time.sleep(0.04)
        for dx, dy in ((4, 0), (0, 4), (-4, 0), (0, 0)):
            xdotool("mousemove", str(tx + dx), str(ty + dy))
            time.sleep(0.15)

    def test_a_a_sample_is_dropped_into_the_other_program(self):
        expected_uri = "file://" + self.sample.replace(" ", "%20").replace("#", "%23")
        for attempt in range(1, ATTEMPTS + 1):
            before = len(self.drops())
            answer = {}

            def call():
                answer["value"] = self.app.invoke("start_file_drag", {"path": self.sample})

            self.press_on_window()
            caller = threading.Thread(target=call, daemon=True)
            caller.start()
            time.sleep(1.0)  # the page's call has arrived and the drag holds the pointer
            self.carry_to_target()
            self.assertTrue(caller.is_alive(), "the call answered before the drop: %r" % answer)
            harness.screenshot("drag-over-drop-target")
            xdotool("mouseup", "1")
            caller.join(timeout=30)
            self.assertFalse(caller.is_alive(), "the call did not answer after the drop")
            self.assertEqual(answer.get("value"), {"ok": None})
            deadline = time.monotonic() + 5
            while len(self.drops()) == before and time.monotonic() < deadline:
                time.sleep(0.1)
            new = self.drops()[before:]
            if new:
                self.assertEqual(new, ["copy " + expected_uri])
                return
            time.sleep(1)
        self.fail("the drop target received nothing in %d attempts" % ATTEMPTS)

    def test_b_escape_cancels_and_a_second_drag_meanwhile_is_refused(self):
        before = len(self.drops())
        self.press_on_window()
        self.app.driver.execute(START_CALL, "start_file_drag", {"path": self.sample}, "__drag")
        time.sleep(1.0)
        self.carry_to_target()
        self.assertIsNone(self.app.driver.execute("return window.__drag;"),
                          "the call answered before the drag ended")
        # The drag's loop goes on serving the page; another drag is refused meanwhile.
        self.assertEqual(self.app.invoke("start_file_drag", {"path": self.sample}),
                         {"error": "A drag is already in progress"})
        xdotool("key", "Escape")
        # Cancelled over the drop target, before the button is released: null, and no drop.
        self.assertEqual(self.app.driver.wait_for("return window.__drag;", 15), {"ok": None})
        xdotool("mouseup", "1")
        time.sleep(1.5)
        self.assertEqual(self.drops()[before:], [])

    def test_c_refusals_reach_the_page(self):
        outside = os.path.join(self.app.home, "elsewhere.wav")
        with open(outside, "wb") as f:
            f.write(b"x")
        notes = os.path.join(self.folder, "notes.txt")
        with open(notes, "wb") as f:
            f.write(b"x")
        cases = [
            ("  \t ", "Empty path"),
            (outside, "File is outside the download folder"),
            (os.path.join(self.folder, "gone.wav"), "File not found"),
            (self.folder, "Not a file"),
            (notes, "File type not allowed"),
        ]
        for path, text in cases:
            with self.subTest(path=path):
                self.assertEqual(self.app.invoke("start_file_drag", {"path": path}),
                                 {"error": text})
        self.assertEqual(self.app.invoke("start_file_drag", {"path": 7}),
                         {"error": "invalid args `path` for command `start_file_drag`: "
                                   "invalid type: integer `7`, expected a string"})

    def test_d_without_a_held_button_no_drag_starts(self):
        # No button is down: no drag starts and the call is answered at once with null, as a
        # cancelled drag is; a later click over the drop target drops nothing there.
        xdotool("mouseup", "1")
        before = len(self.drops())
        xdotool("mousemove", *map(str, self.press_point))
        time.sleep(0.3)
        self.assertEqual(self.app.invoke("start_file_drag", {"path": self.sample}), {"ok": None})
        xdotool("mousemove", *map(str, self.target_point))
        time.sleep(0.3)
        xdotool("click", "1")
        time.sleep(1.5)
        self.assertEqual(self.drops()[before:], [])
        # With the button held, the same call starts a drag (cancelled here with Escape).
        self.press_on_window()
        self.app.driver.execute(START_CALL, "start_file_drag", {"path": self.sample}, "__held")
        time.sleep(1.0)
        self.assertIsNone(self.app.driver.execute("return window.__held;"),
                          "the drag runs while the button is held")
        xdotool("key", "Escape")
        self.assertEqual(self.app.driver.wait_for("return window.__held;", 15), {"ok": None})
        xdotool("mouseup", "1")


if __name__ == "__main__":
    unittest.main()
