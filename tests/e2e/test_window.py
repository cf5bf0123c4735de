"""The frameless window with the real mouse and keyboard (xdotool) under openbox: the pages' top
strip moves the window and maximises it on a double-click, its buttons minimise, maximise and
close it, the window's edges resize it, and the context menu offers no browser navigation. Also
what the offline page shows of the sample that plays, with a long list."""

import json
import os
import subprocess
import sys
import tempfile
import shutil
import time
import unittest

import harness
from test_pages_offline import AUDIO_ENV, click_play, wait_listed, wait_offline

sys.path.insert(0, os.path.join(harness.HERE, "fixtures", "pages"))
import pages_support as ps  # noqa: E402

CONTEXT_MENU_RECORD = "context-menus.jsonl"  # in the program's home folder
WINDOW_SIZE = (1280, 840)
MINIMUM_SIZE = (960, 640)

# The navigation and download items of WebKit's menu, by their short names.
BROWSER_ITEMS = {
    "go-back", "go-forward", "stop", "reload", "open-link", "open-link-in-new-window",
    "download-link-to-disk", "open-image-in-new-window", "download-image-to-disk",
    "open-frame-in-new-window", "open-video-in-new-window", "open-audio-in-new-window",
    "download-video-to-disk", "download-audio-to-disk", "inspect-element",
}

RECT = """
const r = document.querySelector(arguments[0]).getBoundingClientRect();
return [r.left, r.top, r.width, r.height];"""


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                          timeout=15)


def twenty_samples(home):
    """Twenty samples on disk, titled in several scripts, one with a right-to-left genre and one
    with a title too long for its row."""
    folder = ps.download_folder(home)
    titles = ["Kick 808", "مقسوم Groove", "Бас линия", "ドラム ループ", "Snare Roll",
              "Hat Pattern " + "very long title " * 8] + ["Loop %02d" % n for n in range(14)]
    entries = []
    for n, title in enumerate(titles):
        filename = "sample-%02d.wav" % n
        ps.write_wav(os.path.join(folder, filename), seconds=8 if n == 0 else 0.5,
                     frequency=220 + 20 * n)
        genre = "مقسوم" if n == 1 else "Trap"
        entries.append(ps.entry("s-%02d" % n, title, filename, "2024-05-%02dT10:00:00Z" % (28 - n),
                                genre=genre, bpm=100 + n, musical_key="Am"))
    ps.write_settings(home, {"offline_library": entries})


def viewable(window_id):
    """Whether the window is mapped and shown (not minimised)."""
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True,
                          timeout=10).stdout
    return "Map State: IsViewable" in info


def page_to_screen(window_id, x, y):
    """A point of the page (CSS pixels, scale 1) on the screen: the webview fills the window."""
    wx, wy, _, _ = harness.x_geometry(window_id)
    return int(wx + x), int(wy + y)


def wait_geometry(window_id, predicate, what, timeout=10):
    """Waits until the window's geometry satisfies predicate; gives that geometry."""
    seen = []

    def check():
        geometry = harness.x_geometry(window_id)
        seen[:] = [geometry]
        return geometry if predicate(geometry) else None
    try:
        return harness.wait_until(check, timeout, what)
    except AssertionError as error:
        raise AssertionError("%s (last geometry %s)" % (error, seen)) from None


def press_drag(start, end, steps=50):
    """A primary-button drag with the real pointer, from start to end in steps."""
    xdotool("mousemove", *start)
    time.sleep(0.2)
    xdotool("mousedown", 1)
    time.sleep(0.2)
    for i in range(1, steps + 1):
        xdotool("mousemove", start[0] + (end[0] - start[0]) * i // steps,
                start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.03)
    time.sleep(0.2)
    xdotool("mouseup", 1)
    time.sleep(0.4)


class WindowStripTest(harness.AppTestCase):
    """Tests run in name order on one program, on the offline page."""

    env_extra = AUDIO_ENV

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        wait_offline(cls.app.driver)
        wait_listed(cls.app.driver)
        cls.window = harness.x_window()
        time.sleep(0.5)

    def restore(self):
        """Back to the window's own size, unmaximised and shown, for the next test."""
        if self.app.invoke("plugin:window|is_maximized") == {"ok": True}:
            self.app.invoke("plugin:window|unmaximize")
        xdotool("windowactivate", "--sync", self.window)
        xdotool("windowsize", "--sync", self.window, *WINDOW_SIZE)
        time.sleep(0.3)

    def strip_point(self):
        """A point of the strip away from its buttons."""
        left, top, width, height = self.app.driver.execute(RECT, "#titlebar")
        return page_to_screen(self.window, left + width / 3, top + height / 2)

    def button_point(self, selector):
        left, top, width, height = self.app.driver.execute(RECT, selector)
        return page_to_screen(self.window, left + width / 2, top + height / 2)

    def test_a_buttons_are_named_and_reached_with_tab(self):
        driver = self.app.driver
        names = driver.execute("""
            return Array.from(document.querySelectorAll('#titlebar button')).map((b) =>
                [b.id, b.getAttribute('aria-label'), b.title]);""")
        self.assertEqual(names, [["window-minimize", "Minimize", "Minimize"],
                                 ["window-maximize", "Maximize", "Maximize"],
                                 ["window-close", "Close", "Close"]])
        # The real keyboard: from the top of the page, Tab goes through the three buttons first.
        xdotool("windowactivate", "--sync", self.window)
        driver.execute("document.activeElement.blur(); window.scrollTo(0, 0);")
        focused = []
        for _ in range(4):
            xdotool("key", "--clearmodifiers", "Tab")
            time.sleep(0.2)
            focused.append(driver.execute("return document.activeElement.id;"))
        self.assertEqual(focused, ["window-minimize", "window-maximize", "window-close", "retry"])
        xdotool("key", "--clearmodifiers", "shift+Tab")
        time.sleep(0.2)
        self.assertEqual(driver.execute("return document.activeElement.id;"), "window-close")
        harness.screenshot("window-strip-close-focused")
        driver.execute("document.activeElement.blur();")

    def test_b_dragging_the_strip_moves_the_window(self):
        x, y, width, height = harness.x_geometry(self.window)
        start = self.strip_point()
        press_drag(start, (start[0] - 150, start[1] - 100))
        moved = wait_geometry(self.window, lambda g: (g[0], g[1]) != (x, y), "the window to move")
        # The move starts once the pointer has left its place by a few pixels (a plain click
        # stays a click); the window follows it from there.
        self.assertAlmostEqual(moved[0], x - 150, delta=8)
        self.assertAlmostEqual(moved[1], y - 100, delta=8)
        self.assertEqual(moved[2:], (width, height))
        harness.screenshot("window-strip-dragged")
        # A plain click on the strip leaves no move behind: the pointer moves on alone.
        point = self.strip_point()
        xdotool("mousemove", *point)
        xdotool("click", 1)
        time.sleep(0.5)
        xdotool("mousemove", point[0] + 120, point[1] + 80)
        time.sleep(0.5)
        self.assertEqual(harness.x_geometry(self.window), moved)
        self.restore()

    def test_c_double_click_on_the_strip_maximises_and_restores(self):
        before = harness.x_geometry(self.window)
        xdotool("mousemove", *self.strip_point())
        xdotool("click", "--repeat", 2, "--delay", 80, 1)
        screen = harness.screen_size()
        wait_geometry(self.window, lambda g: g[2:] == screen, "the window to fill the screen")
        self.app.driver.wait_for("""return document.getElementById('window-maximize')
                                     .getAttribute('aria-label') === 'Restore';""")
        time.sleep(0.3)
        harness.screenshot("window-strip-maximised")
        xdotool("mousemove", *self.strip_point())
        xdotool("click", "--repeat", 2, "--delay", 80, 1)
        restored = wait_geometry(self.window, lambda g: g[2:] == before[2:],
                                 "the window to come back to its size")
        self.assertEqual(restored, before)
        self.app.driver.wait_for("""return document.getElementById('window-maximize')
                                     .getAttribute('aria-label') === 'Maximize';""")
        self.restore()

    def test_d_the_buttons_maximise_restore_and_minimise(self):
        before = harness.x_geometry(self.window)
        xdotool("mousemove", *self.button_point("#window-maximize"))
        xdotool("click", 1)
        screen = harness.screen_size()
        wait_geometry(self.window, lambda g: g[2:] == screen, "the window to fill the screen")
        time.sleep(0.3)
        xdotool("mousemove", *self.button_point("#window-maximize"))
        time.sleep(0.2)
        harness.screenshot("window-button-restore-hovered")
        xdotool("click", 1)
        wait_geometry(self.window, lambda g: g == before, "the window to come back")

        xdotool("mousemove", *self.button_point("#window-close"))
        time.sleep(0.3)
        harness.screenshot("window-button-close-hovered")
        xdotool("mousemove", *self.button_point("#window-minimize"))
        xdotool("click", 1)
        harness.wait_until(
            lambda: "_NET_WM_STATE_HIDDEN" in harness.x_property(self.window, "_NET_WM_STATE"),
            10, "the window to be minimised")
        self.assertEqual(self.app.invoke("plugin:window|is_minimized"), {"ok": True})
        self.assertFalse(viewable(self.window))
        harness.screenshot("window-minimised")
        self.restore()
        harness.wait_until(lambda: viewable(self.window), 10, "the window to come back")
        self.assertEqual(self.app.invoke("plugin:window|is_minimized"), {"ok": False})

    def test_e_dragging_an_edge_or_corner_resizes_within_the_minimum(self):
        x, y, width, height = harness.x_geometry(self.window)
        right_edge = (x + width - 2, y + height // 2)
        press_drag(right_edge, (right_edge[0] - 200, right_edge[1]))
        narrower = wait_geometry(self.window, lambda g: g[2] != width, "the window to narrow")
        self.assertAlmostEqual(narrower[2], width - 200, delta=3)
        self.assertEqual((narrower[0], narrower[1], narrower[3]), (x, y, height))
        harness.screenshot("window-edge-resized")

        # Far past the minimum: the window stops at it.
        x, y, width, height = narrower
        corner = (x + width - 2, y + height - 2)
        press_drag(corner, (corner[0] - 600, corner[1] - 600))
        smallest = wait_geometry(self.window, lambda g: g[2:] != (width, height),
                                 "the window to shrink")
        self.assertEqual(smallest[2:], MINIMUM_SIZE)
        self.assertEqual(smallest[:2], (x, y))

        # The left edge grows the window to the left.
        x, y, width, height = smallest
        left_edge = (x + 1, y + height // 2)
        press_drag(left_edge, (left_edge[0] - 100, left_edge[1]))
        wider = wait_geometry(self.window, lambda g: g[2] != width, "the window to widen")
        self.assertAlmostEqual(wider[2], width + 100, delta=3)
        self.assertAlmostEqual(wider[0], x - 100, delta=3)
        self.restore()

    def test_f_an_edge_shows_the_resize_cursor_and_gives_the_page_back_its_own(self):
        x, y, width, height = harness.x_geometry(self.window)
        cursor = """return getComputedStyle(document.querySelector('#retry')).cursor;"""
        self.assertEqual(self.app.driver.execute(cursor), "pointer")
        # Inside the border the page sees no motion; outside it, it does again.
        self.app.driver.execute("""
            window.__moves = 0;
            document.addEventListener('mousemove', () => window.__moves++);""")
        xdotool("mousemove", x + width - 2, y + height // 2)
        time.sleep(0.2)
        xdotool("mousemove", x + width - 3, y + height // 2 + 20)
        time.sleep(0.3)
        self.assertEqual(self.app.driver.execute("return window.__moves;"), 0)
        xdotool("mousemove", x + width - 60, y + height // 2)
        time.sleep(0.3)
        self.assertGreater(self.app.driver.execute("return window.__moves;"), 0)


def close_by_button(test, navigate_to=None):
    """Starts the program itself (its exit status is the test's), clicks the close button of the
    strip with the real pointer and gives the status."""
    harness.wait_no_instance()
    home = tempfile.mkdtemp(prefix="zerovo-e2e-")
    process = subprocess.Popen([harness.binary()], env=harness.program_env(home),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = harness.wait_until(harness.x_window, 30, "the window")
        harness.wait_until(lambda: viewable(window), 30, "the window to show")
        # The close button is the strip's last, at the window's top right corner. A click
        # before the page has painted its strip does nothing: try again a few times.
        deadline = time.monotonic() + 60
        while process.poll() is None and time.monotonic() < deadline:
            x, y, width, _ = harness.x_geometry(window)
            xdotool("mousemove", x + width - 23, y + 16)
            time.sleep(0.3)
            xdotool("click", 1)
            try:
                process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass
        return process.poll()
    finally:
        harness.stop_process(process)
        harness.wait_no_instance()
        shutil.rmtree(home, ignore_errors=True)


class CloseButtonTest(unittest.TestCase):
    def test_the_close_button_ends_the_program_with_status_0(self):
        self.assertEqual(close_by_button(self), 0)


class PlayingRowTest(harness.AppTestCase):
    env_extra = AUDIO_ENV
    prepare_home = staticmethod(twenty_samples)

    def setUp(self):
        wait_offline(self.app.driver)
        wait_listed(self.app.driver)

    def test_the_playing_row_shows_its_state_and_the_status_line_stays_in_view(self):
        driver = self.app.driver
        self.assertEqual(driver.execute("return document.querySelectorAll('#list .row').length;"),
                         20)
        self.assertGreater(driver.execute("return document.documentElement.scrollHeight;"),
                           driver.execute("return window.innerHeight;"))
        click_play(driver, "Kick 808")
        driver.wait_for("""return document.getElementById('now-playing').textContent
                           === 'Playing — Kick 808';""")
        state = driver.execute("""
            return Array.from(document.querySelectorAll('#list .play')).map((b) => ({
                label: b.getAttribute('aria-label'), pressed: b.getAttribute('aria-pressed'),
                glyph: b.textContent,
                bars: getComputedStyle(b, '::before').content}));""")
        self.assertEqual(state[0], {"label": "Play Kick 808", "pressed": "true", "glyph": "",
                                    "bars": '""'})
        for other in state[1:]:
            self.assertEqual((other["pressed"], other["glyph"], other["bars"]),
                             ("false", "▶", "none"), other)
        time.sleep(0.3)
        harness.screenshot("window-offline-playing")
        # With the list scrolled to its end the line is still in the window.
        driver.execute("window.scrollTo(0, document.documentElement.scrollHeight);")
        time.sleep(0.3)
        line = driver.execute("""
            const r = document.getElementById('now-playing').getBoundingClientRect();
            const hit = document.elementFromPoint(r.left + 30, r.top + r.height / 2);
            return {top: r.top, bottom: r.bottom, height: window.innerHeight,
                    onTop: hit && hit.id === 'now-playing', scrolled: window.scrollY};""")
        self.assertGreater(line["scrolled"], 0)
        self.assertGreaterEqual(line["top"], 0)
        self.assertLessEqual(line["bottom"], line["height"])
        self.assertTrue(line["onTop"], line)
        harness.screenshot("window-offline-playing-scrolled")
        # The last row is not hidden behind the line.
        last = driver.execute("""
            const rows = document.querySelectorAll('#list .row');
            const r = rows[rows.length - 1].getBoundingClientRect();
            return [r.bottom, document.getElementById('now-playing')
                                 .getBoundingClientRect().top];""")
        self.assertLessEqual(last[0], last[1])

        driver.execute("window.scrollTo(0, 0);")
        click_play(driver, "Kick 808")
        driver.wait_for("""return document.getElementById('now-playing').textContent
                           === 'Paused — Kick 808';""")
        paused = driver.execute("""
            const b = document.querySelector('#list .play');
            return [b.getAttribute('aria-pressed'), b.textContent];""")
        self.assertEqual(paused, ["false", "▶"])
        harness.screenshot("window-offline-paused")

    def test_meta_parts_are_isolated_and_titles_have_their_tooltip(self):
        rows = self.app.driver.execute("""
            return Array.from(document.querySelectorAll('#list .row')).slice(0, 6).map((row) => {
              const title = row.querySelector('.title');
              const meta = row.querySelector('.meta');
              return {title: title.textContent, tooltip: title.title, meta: meta.textContent,
                      parts: Array.from(meta.querySelectorAll('bdi')).map((b) => b.textContent),
                      cut: title.scrollWidth > title.clientWidth};
            });""")
        self.assertEqual(rows[1]["meta"], "sample-01.wav · مقسوم · 101 BPM · Am")
        self.assertEqual(rows[1]["parts"], ["sample-01.wav", "مقسوم", "101 BPM", "Am"])
        for row in rows:
            self.assertEqual(row["tooltip"], row["title"])
        self.assertTrue(rows[5]["cut"], rows[5])
        # Isolated, the right-to-left genre stays between the file name and the tempo on screen.
        order = self.app.driver.execute("""
            const parts = document.querySelectorAll('#list .row')[1].querySelectorAll('.meta bdi');
            return Array.from(parts).map((b) => b.getBoundingClientRect().left);""")
        self.assertEqual(order, sorted(order))


def read_menus(home):
    try:
        with open(os.path.join(home, CONTEXT_MENU_RECORD), encoding="utf-8") as record:
            return [json.loads(line) for line in record if line.strip()]
    except FileNotFoundError:
        return []


class ContextMenuTest(harness.AppTestCase):
    """A real right-click on the page, on a link and in a text field."""

    @classmethod
    def setUpClass(cls):
        # The test build's record of the menus, in a folder of its own (the home folder is made
        # with the program).
        cls.record = tempfile.mkdtemp(prefix="zerovo-menus-")
        cls.env_extra = {"ZEROVO_TEST_CONTEXT_MENU_RECORD":
                         os.path.join(cls.record, CONTEXT_MENU_RECORD)}
        super().setUpClass()
        wait_offline(cls.app.driver)
        wait_listed(cls.app.driver)
        cls.window = harness.x_window()
        cls.app.driver.execute("""
            const link = document.createElement('a');
            link.id = 'e2e-link';
            link.href = 'https://example.com/elsewhere';
            link.textContent = 'a link to elsewhere';
            const field = document.createElement('input');
            field.id = 'e2e-field';
            field.value = 'some text';
            document.querySelector('.actions').append(link, field);""")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.record, ignore_errors=True)

    def right_click(self, selector, name):
        seen = len(read_menus(self.record))
        left, top, width, height = self.app.driver.execute(RECT, selector)
        xdotool("windowactivate", "--sync", self.window)
        xdotool("mousemove", *page_to_screen(self.window, left + min(width / 2, 40),
                                             top + height / 2))
        time.sleep(0.2)
        xdotool("click", 3)
        menu = harness.wait_until(lambda: read_menus(self.record)[seen:], 10,
                                  "the context menu")[0]
        time.sleep(0.5)
        harness.screenshot("window-context-menu-" + name)
        if menu["shown"]:
            xdotool("key", "Escape")
            time.sleep(0.3)
        return menu

    def test_the_menus_offer_no_browser_items(self):
        page = self.right_click(".lead", "page")
        self.assertTrue(BROWSER_ITEMS & set(page["offered"]), page)
        self.assertEqual(page["shown"], [])

        link = self.right_click("#e2e-link", "link")
        self.assertIn("open-link-in-new-window", link["offered"])
        self.assertIn("download-link-to-disk", link["offered"])
        self.assertEqual(link["shown"], ["copy-link-to-clipboard"])

        self.app.driver.execute("document.getElementById('e2e-field').select();")
        field = self.right_click("#e2e-field", "field")
        self.assertFalse(BROWSER_ITEMS & set(field["shown"]), field)
        for item in ("cut", "copy", "paste", "select-all"):
            self.assertIn(item, field["shown"])
        self.assertNotEqual(field["shown"][0], "separator")
        self.assertNotEqual(field["shown"][-1], "separator")
        # The page is where it was: no item navigated it.
        self.assertEqual(self.app.driver.url(), "zerovo://localhost/offline.html")


if __name__ == "__main__":
    unittest.main()
