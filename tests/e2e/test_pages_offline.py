"""The start page and the offline page in the real window, with the service unreachable (the
default service origin never resolves). The offline page lists the samples of a temporary home
through the real native commands and plays them through GStreamer."""

import os
import shutil
import sys
import tempfile
import time
import unittest

import harness

sys.path.insert(0, os.path.join(harness.HERE, "fixtures", "pages"))
import pages_support as ps  # noqa: E402

# The test display has no sound card: OpenAL (the sink GStreamer picks here) plays into its null
# backend, in real time.
AUDIO_ENV = {"ALSOFT_DRIVERS": "null"}

EMPTY_TEXT = ("No local samples found. Connect once, download from the library, then you can "
              "use them offline.")
UPDATE_HINT = " Update the desktop app if this persists."

ROWS_SCRIPT = """
return Array.from(document.querySelectorAll('#list .row')).map((row) => ({
  label: row.querySelector('.play').getAttribute('aria-label'),
  glyph: row.querySelector('.play').textContent,
  title: row.querySelector('.title').textContent,
  meta: row.querySelector('.meta').textContent,
  badge: row.querySelector('.badge').textContent,
}));"""

STATUS_SCRIPT = """
const content = document.getElementById('content');
const list = document.getElementById('list');
return {text: content.textContent, cls: content.className, shown: !content.hidden,
        listShown: !list.hidden};"""

PLAYER_SCRIPT = """
const p = document.getElementById('player');
return {nowPlaying: document.getElementById('now-playing').textContent, paused: p.paused,
        src: p.getAttribute('src'), time: p.currentTime};"""

PLAY_BUTTON = """
const rows = Array.from(document.querySelectorAll('#list .row'));
const row = rows.find((r) => r.querySelector('.title').textContent === arguments[0]);
return row.querySelector('.play');"""


# Whether an object URL still gives audio (the policy lets media, not fetch, read blob: URLs).
PROBE_BLOB = """
const done = arguments[arguments.length - 1];
const audio = new Audio();
audio.addEventListener('loadedmetadata', () => done('loads'));
audio.addEventListener('error', () => done('fails'));
audio.src = arguments[0];"""


def click_play(driver, title):
    """A real click (a user gesture, which playback needs) on the play button of a row."""
    button = driver.execute(PLAY_BUTTON, title)
    driver.command("POST", "/element/%s/click" % button[harness.ELEMENT_KEY], {})


def wait_offline(driver, timeout=30):
    """The offline page, loaded (with or without the page API, which a test may leave out)."""
    driver.wait_for_page("zerovo://localhost/offline.html", timeout, api=False)


def wait_listed(driver):
    """Waits until the library call has answered (the loading text is gone)."""
    return driver.wait_for("""
        const c = document.getElementById('content');
        return (c.hidden || c.className !== 'status') && document.readyState === 'complete';""")


def library_home(home):
    """Three samples in the download folder, two of them named by stored entries, plus a stored
    entry whose file is gone."""
    folder = ps.download_folder(home)
    ps.write_wav(os.path.join(folder, "Kick 808.wav"), seconds=6, mtime=1714550000)
    ps.write_wav(os.path.join(folder, "Pad.WAV"), seconds=6, mtime=1714550000)
    ps.write_wav(os.path.join(folder, "loose hit.wav"), seconds=6, mtime=1714700000)
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write("not a sample")
    ps.write_settings(home, {"offline_library": [
        ps.entry("a-kick", "Kick 808", "Kick 808.wav", "2024-05-02T10:00:00Z",
                 genre="Trap", bpm=140, musical_key="F#m"),
        ps.entry("a-pad", "Warm Pad", "pad.wav", "2024-05-01T09:00:00Z", genre="", bpm=0),
        ps.entry("a-gone", "Gone Snare", "Gone Snare.wav", "2024-05-04T08:00:00Z",
                 genre="House", bpm=124),
    ]})


class StartPageOfflineTest(unittest.TestCase):
    def test_start_page_hands_over_to_the_offline_page_and_leaves_no_history(self):
        app = harness.App(AUDIO_ENV, library_home)
        try:
            wait_offline(app.driver)
            self.assertEqual(app.driver.execute("return history.length;"), 1)
            app.driver.command("POST", "/back", {})
            time.sleep(0.5)
            self.assertEqual(app.driver.url(), "zerovo://localhost/offline.html")
            self.assertEqual(app.driver.execute("return document.title;"),
                             "MIRELO ZEROVO — Offline")
        finally:
            app.close()


class HomeUnderVarTest(unittest.TestCase):
    """A home under /var reached through a link, as on systems whose /home leads to /var/home:
    the samples of the download folder there are the user's own and play."""

    def test_the_offline_page_plays_a_sample_of_the_download_folder(self):
        if not os.access("/var/tmp", os.W_OK):
            self.skipTest("/var/tmp cannot be written here")
        real_home = tempfile.mkdtemp(prefix="zerovo-e2e-var-home-", dir="/var/tmp")
        self.addCleanup(shutil.rmtree, real_home, True)
        link_folder = tempfile.mkdtemp(prefix="zerovo-e2e-home-link-")
        self.addCleanup(shutil.rmtree, link_folder, True)
        home = os.path.join(link_folder, "home")
        os.symlink(real_home, home)
        library_home(home)
        app = harness.App(dict(AUDIO_ENV, HOME=home))
        try:
            wait_offline(app.driver)
            wait_listed(app.driver)
            click_play(app.driver, "Kick 808")
            app.driver.wait_for("""
                const p = document.getElementById('player');
                return !p.paused && p.currentTime > 0.2 &&
                    document.getElementById('now-playing').textContent === 'Playing — Kick 808';
                """, 15)
            self.assertEqual(harness.shown_dialogs(app.home), [])
        finally:
            app.close()


class OfflinePageTest(harness.AppTestCase):
    env_extra = AUDIO_ENV
    prepare_home = staticmethod(library_home)

    def setUp(self):
        wait_offline(self.app.driver)
        wait_listed(self.app.driver)

    def reload(self):
        self.app.driver.navigate("zerovo://localhost/offline.html")
        wait_listed(self.app.driver)

    def test_a_static_texts(self):
        texts = self.app.driver.execute("""
            const t = (s) => document.querySelector(s).textContent;
            return [document.title, t('.kicker'), t('h1'), t('.lead'), t('#retry'),
                    t('#refresh-list'), t('.panel-head'), document.documentElement.lang,
                    document.querySelectorAll('[style]').length,
                    document.querySelectorAll('style').length,
                    document.querySelectorAll('script').length,
                    Array.from(document.querySelectorAll('*')).filter((e) =>
                        e.getAttributeNames().some((n) => n.startsWith('on'))).length];""")
        self.assertEqual(texts, [
            "MIRELO ZEROVO — Offline", "// OFFLINE MODE", "No connection",
            "MIRELO ZEROVO can’t reach the server right now. Samples already saved on your "
            "machine are listed below — play them or drag into your DAW from the desktop app "
            "once you’re back online.",
            "Retry connection", "Refresh local library", "LOCAL DOWNLOADS", "en", 0, 1, 1, 0])
        harness.screenshot("pages-offline")

    def test_b_lists_the_samples_on_disk_newest_first_with_their_meta_lines(self):
        self.assertEqual(self.app.driver.execute(STATUS_SCRIPT)["listShown"], True)
        self.assertEqual(self.app.driver.execute(STATUS_SCRIPT)["shown"], False)
        rows = self.app.driver.execute(ROWS_SCRIPT)
        self.assertEqual(rows, [
            {"label": "Play loose hit", "glyph": "▶", "title": "loose hit",
             "meta": "loose hit.wav", "badge": "On disk"},
            {"label": "Play Kick 808", "glyph": "▶", "title": "Kick 808",
             "meta": "Kick 808.wav · Trap · 140 BPM · F#m", "badge": "On disk"},
            {"label": "Play Warm Pad", "glyph": "▶", "title": "Warm Pad",
             "meta": "pad.wav", "badge": "On disk"},
        ])
        # The badge is written "On disk" and shown in capitals by the style.
        shown = self.app.driver.execute(
            "return document.querySelector('#list .badge').innerText;")
        self.assertEqual(shown, "ON DISK")

    def test_c_play_pause_and_restart(self):
        driver = self.app.driver
        click_play(driver, "Kick 808")
        first = driver.wait_for("""
            const p = document.getElementById('player');
            const line = document.getElementById('now-playing').textContent;
            return line.startsWith('Playing') && !p.paused && p.getAttribute('src');""")
        self.assertTrue(first.startswith("blob:zerovo://localhost/"), first)
        self.assertEqual(driver.execute(PLAYER_SCRIPT)["nowPlaying"], "Playing — Kick 808")
        driver.wait_for("return document.getElementById('player').currentTime > 0.2;")

        click_play(driver, "Kick 808")
        state = driver.execute(PLAYER_SCRIPT)
        self.assertEqual(state["nowPlaying"], "Paused — Kick 808")
        self.assertTrue(state["paused"])
        paused_at = state["time"]
        self.assertGreater(paused_at, 0.2)

        # A paused sample is read again and played from the start, not resumed.
        click_play(driver, "Kick 808")
        second = driver.wait_for("""
            const p = document.getElementById('player');
            return !p.paused && p.getAttribute('src') !== arguments[0] && p.getAttribute('src');""",
            15, first)
        self.assertNotEqual(second, first)
        driver.wait_for("""return document.getElementById('now-playing').textContent
                           === 'Playing — Kick 808';""")
        state = driver.execute(PLAYER_SCRIPT)
        self.assertLess(state["time"], paused_at + 0.5)

        # Another sample takes over the player.
        click_play(driver, "loose hit")
        driver.wait_for("""return document.getElementById('now-playing').textContent
                           === 'Playing — loose hit';""")

    def test_d_refresh_revokes_earlier_urls_and_reads_the_library_again(self):
        driver = self.app.driver
        click_play(driver, "Warm Pad")
        url = driver.wait_for("""
            const p = document.getElementById('player');
            return !p.paused && document.getElementById('now-playing').textContent
                === 'Playing — Warm Pad' && p.getAttribute('src');""")
        self.assertEqual(driver.execute_async(PROBE_BLOB, url), "loads")

        ps.write_wav(os.path.join(ps.download_folder(self.app.home), "New Clap.wav"),
                     seconds=1, mtime=1714900000)
        driver.execute("document.getElementById('refresh-list').click();")
        driver.wait_for("""return Array.from(document.querySelectorAll('#list .title'))
                           .some((t) => t.textContent === 'New Clap');""")
        self.assertEqual(driver.execute(ROWS_SCRIPT)[0]["title"], "New Clap")
        state = driver.execute(PLAYER_SCRIPT)
        self.assertEqual(state["nowPlaying"], "")
        self.assertIsNone(state["src"])
        self.assertEqual(driver.execute_async(PROBE_BLOB, url), "fails")
        # With the state cleared, a click on the same sample plays it instead of pausing it.
        click_play(driver, "Warm Pad")
        driver.wait_for("""return document.getElementById('now-playing').textContent
                           === 'Playing — Warm Pad';""")
        os.remove(os.path.join(ps.download_folder(self.app.home), "New Clap.wav"))

    def test_e_a_file_that_cannot_be_read_alerts_and_clears_the_line(self):
        driver = self.app.driver
        self.reload()
        path = os.path.join(ps.download_folder(self.app.home), "Vanishing.wav")
        ps.write_wav(path, seconds=1, mtime=1714950000)
        driver.execute("document.getElementById('refresh-list').click();")
        driver.wait_for("""return Array.from(document.querySelectorAll('#list .title'))
                           .some((t) => t.textContent === 'Vanishing');""")
        os.remove(path)
        click_play(driver, "Vanishing")
        self.assertEqual(ps.alert_text(driver), "Could not play file")
        ps.accept_alert(driver)
        self.assertEqual(driver.execute(PLAYER_SCRIPT)["nowPlaying"], "")

    def test_f_retry_while_the_service_is_unreachable_alerts(self):
        driver = self.app.driver
        self.reload()
        online = driver.execute("return navigator.onLine;")
        # Clicked after the script has returned: an alert keeps the page waiting.
        driver.execute("setTimeout(() => document.getElementById('retry').click(), 0);")
        expected = ("Still can’t reach MIRELO ZEROVO. Local samples remain available below."
                    if online else "Still offline. Check your network and try again.")
        self.assertEqual(ps.alert_text(driver), expected)
        ps.accept_alert(driver)
        button = driver.execute("""const b = document.getElementById('retry');
                                   return [b.textContent, b.disabled];""")
        self.assertEqual(button, ["Retry connection", False])
        self.assertEqual(driver.url(), "zerovo://localhost/offline.html")

    def test_g_retry_while_the_browser_reports_offline_sends_no_request(self):
        driver = self.app.driver
        self.reload()
        # The test display cannot switch the machine's network off: the page is told so instead.
        driver.execute("""
            Object.defineProperty(navigator, 'onLine', {get: () => false, configurable: true});
            window.__fetches = 0;
            const real = window.fetch;
            window.fetch = function () { window.__fetches++; return real.apply(this, arguments); };
            setTimeout(() => document.getElementById('retry').click(), 0);""")
        self.assertEqual(ps.alert_text(driver), "Still offline. Check your network and try again.")
        ps.accept_alert(driver)
        self.assertEqual(driver.execute("return window.__fetches;"), 0)
        self.assertEqual(driver.execute("return document.getElementById('retry').textContent;"),
                         "Retry connection")

    def add_sample(self, name, seconds=1, mtime=1714960000, content=None):
        """A sample file made for one test, listed after a refresh."""
        path = os.path.join(ps.download_folder(self.app.home), name + ".wav")
        if content is None:
            ps.write_wav(path, seconds=seconds, mtime=mtime)
        else:
            with open(path, "wb") as f:
                f.write(content)
        self.addCleanup(lambda: os.path.exists(path) and os.remove(path))
        self.app.driver.execute("document.getElementById('refresh-list').click();")
        self.app.driver.wait_for("""return Array.from(document.querySelectorAll('#list .title'))
                                    .some((t) => t.textContent === arguments[0]);""", 15, name)
        return path

    def play_until_heard(self, title):
        click_play(self.app.driver, title)
        self.app.driver.wait_for("""
            const p = document.getElementById('player');
            return !p.paused && p.currentTime > 0.2 &&
                document.getElementById('now-playing').textContent === 'Playing — ' + arguments[0];
            """, 15, title)

    def assert_silent(self):
        state = self.app.driver.execute("""
            const p = document.getElementById('player');
            return {paused: p.paused, src: p.getAttribute('src'), ready: p.readyState,
                    line: document.getElementById('now-playing').textContent};""")
        # Paused, without a source, and reloaded: nothing left to play.
        self.assertEqual(state, {"paused": True, "src": None, "ready": 0, "line": ""})

    def test_h_a_sample_that_played_to_its_end_counts_as_paused(self):
        driver = self.app.driver
        self.reload()
        self.add_sample("Blip", seconds=1)
        click_play(driver, "Blip")
        first = driver.wait_for("""return document.getElementById('now-playing').textContent
                                   === 'Playing — Blip' &&
                                   document.getElementById('player').getAttribute('src');""")
        driver.wait_for("return document.getElementById('player').ended;", 15)
        driver.wait_for("""return document.getElementById('now-playing').textContent
                           === 'Paused — Blip';""", 5)
        harness.screenshot("pages-offline-ended-counts-as-paused")
        # The next click reads the file again and plays it from the start.
        click_play(driver, "Blip")
        driver.wait_for("""const p = document.getElementById('player');
                           return !p.paused && p.getAttribute('src') !== arguments[0] &&
                               document.getElementById('now-playing').textContent
                               === 'Playing — Blip';""", 15, first)
        self.assertLess(driver.execute("return document.getElementById('player').currentTime;"),
                        0.9)

    def test_i_a_file_that_fails_to_play_stops_the_sound_and_marks_nothing_playing(self):
        driver = self.app.driver
        self.reload()
        # Bytes that read well but that no decoder takes.
        self.add_sample("Broken", content=b"RIFF\x00\x00\x00\x00not audio at all" * 64)
        self.play_until_heard("Kick 808")
        click_play(driver, "Broken")
        self.assertTrue(ps.alert_text(driver))  # the player's own error message
        harness.screenshot("pages-offline-failed-play-alert")
        ps.accept_alert(driver)
        self.assert_silent()
        # Nothing counts as playing: the earlier sample's button plays it again, it does not
        # "pause" a silent player.
        self.play_until_heard("Kick 808")

    def test_j_a_file_that_cannot_be_read_stops_the_sound(self):
        driver = self.app.driver
        self.reload()
        path = self.add_sample("Gone Soon")
        self.play_until_heard("Kick 808")
        os.remove(path)
        click_play(driver, "Gone Soon")
        self.assertEqual(ps.alert_text(driver), "Could not play file")
        ps.accept_alert(driver)
        self.assert_silent()
        self.play_until_heard("Kick 808")

    def test_k_refresh_stops_the_sound(self):
        driver = self.app.driver
        self.reload()
        self.play_until_heard("Kick 808")
        driver.execute("document.getElementById('refresh-list').click();")
        wait_listed(driver)
        self.assert_silent()
        harness.screenshot("pages-offline-refresh-stopped-the-sound")
        time.sleep(0.5)
        self.assertTrue(driver.execute("return document.getElementById('player').paused;"))


class EmptyLibraryTest(harness.AppTestCase):
    @staticmethod
    def prepare_home(home):
        # Entries whose files are not in the download folder, and a folder without samples.
        folder = ps.download_folder(home)
        os.makedirs(folder)
        with open(os.path.join(folder, "readme.txt"), "w") as f:
            f.write("no samples here")
        ps.write_settings(home, {"offline_library": [
            ps.entry("a-1", "Lost Kick", "Lost Kick.wav", "2024-05-02T10:00:00Z")]})

    def test_shows_the_empty_library_text(self):
        wait_offline(self.app.driver)
        wait_listed(self.app.driver)
        status = self.app.driver.execute(STATUS_SCRIPT)
        self.assertEqual(status, {"text": EMPTY_TEXT, "cls": "empty", "shown": True,
                                  "listShown": False})
        self.assertEqual(self.app.driver.execute(ROWS_SCRIPT), [])


class UnreadableLibraryTest(harness.AppTestCase):
    @staticmethod
    def prepare_home(home):
        ps.write_settings(home, {"offline_library": "not a list"})

    def test_a_failing_library_command_shows_the_generic_text(self):
        wait_offline(self.app.driver)
        wait_listed(self.app.driver)
        status = self.app.driver.execute(STATUS_SCRIPT)
        self.assertEqual(status, {"text": "Could not read local library." + UPDATE_HINT,
                                  "cls": "error", "shown": True, "listShown": False})
        # The native side's own answer is a plain error text.
        answer = self.app.invoke("get_offline_library", {})
        self.assertIsInstance(answer.get("error"), str)


class WithoutPageApiTest(unittest.TestCase):
    def test_the_page_says_the_desktop_api_is_unavailable(self):
        app = harness.App(dict(AUDIO_ENV, ZEROVO_TEST_WITHOUT_PAGE_API="1"), library_home)
        try:
            wait_offline(app.driver)
            wait_listed(app.driver)
            self.assertEqual(app.driver.execute("return typeof window.__ZEROVO__;"), "undefined")
            status = app.driver.execute(STATUS_SCRIPT)
            self.assertEqual(status, {"text": "Desktop API unavailable" + UPDATE_HINT,
                                      "cls": "error", "shown": True, "listShown": False})
            harness.screenshot("pages-offline-without-page-api")
        finally:
            app.close()


if __name__ == "__main__":
    unittest.main()
