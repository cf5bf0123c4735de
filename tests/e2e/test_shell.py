"""The shell in the real window: the frameless main window, our scheme with its policy, the
command channel with its access check, events, navigation, and the exit statuses."""

import base64
import hashlib
import os
import re
import subprocess
import tempfile
import time
import unittest

import harness

START_PAGE_FETCH = """
const done = arguments[arguments.length - 1];
const paths = arguments[0];
Promise.all(paths.map(async (path) => {
  const response = await fetch('zerovo://localhost' + path);
  return {status: response.status, type: response.headers.get('Content-Type'),
          csp: response.headers.get('Content-Security-Policy'), body: await response.text()};
})).then(done, (error) => done({error: String(error)}));
"""


def directive(policy, name):
    for part in policy.split("; "):
        words = part.split(" ")
        if words[0] == name:
            return words[1:]
    return None


def without_nonce(body):
    return re.sub(r'nonce="[^"]*"', 'nonce=""', body)


class MainWindowTest(harness.AppTestCase):
    def test_a_window_is_frameless_centred_with_its_size_and_minimum(self):
        window = self.app.driver.wait_for("return window.__ZEROVO__ && document.readyState === 'complete';")
        self.assertTrue(window)
        wid = harness.x_window()
        self.assertIsNotNone(wid, "no top-level window MIRELO ZEROVO")
        time.sleep(0.5)
        harness.screenshot("shell-main-window")
        x, y, width, height = harness.x_geometry(wid)
        screen_width, screen_height = harness.screen_size()
        self.assertEqual((width, height), (1280, 840))
        self.assertEqual((x, y), ((screen_width - 1280) // 2, (screen_height - 840) // 2))

        # No frame: the window asks the window manager for no decorations, and the page says so.
        motif = subprocess.run(["xprop", "-id", wid, "_MOTIF_WM_HINTS"], capture_output=True,
                               text=True, timeout=10).stdout
        fields = [int(v, 0) for v in motif.split("=")[1].split(",")]
        self.assertTrue(fields[0] & 2, motif)  # the decorations field is set...
        self.assertEqual(fields[2], 0, motif)  # ...to none
        self.assertEqual(self.app.invoke("plugin:window|is_decorated"), {"ok": False})

        hints = subprocess.run(["xprop", "-id", wid, "WM_NORMAL_HINTS"], capture_output=True,
                               text=True, timeout=10).stdout
        self.assertIn("minimum size: 960 by 640", hints)
        subprocess.run(["xdotool", "windowsize", "--sync", wid, "500", "400"], timeout=10,
                       check=False)
        time.sleep(0.5)
        _, _, small_width, small_height = harness.x_geometry(wid)
        self.assertGreaterEqual(small_width, 960)
        self.assertGreaterEqual(small_height, 640)
        subprocess.run(["xdotool", "windowsize", "--sync", wid, "1280", "840"], timeout=10,
                       check=False)

    def test_start_page_is_served_with_its_hash_and_a_fresh_nonce(self):
        first, second = self.app.driver.execute_async(
            START_PAGE_FETCH, ["/bootstrap.html", "/bootstrap.html"])
        for served in (first, second):
            self.assertEqual(served["status"], 200)
            self.assertTrue(served["type"].startswith("text/html"), served["type"])
            scripts = re.findall(r"<script[^>]*>(.*?)</script>", served["body"], re.S)
            self.assertEqual(len(scripts), 1)
            digest = base64.b64encode(hashlib.sha256(scripts[0].encode()).digest()).decode()
            self.assertIn("'sha256-%s'" % digest, directive(served["csp"], "script-src"))
            nonces = re.findall(r'<style[^>]*nonce="([^"]+)"', served["body"])
            self.assertEqual(len(nonces), 1)
            self.assertIn("'nonce-%s'" % nonces[0], directive(served["csp"], "style-src"))
            self.assertEqual(directive(served["csp"], "frame-ancestors"), ["'none'"])
        nonce = lambda served: re.search(r'nonce="([^"]+)"', served["body"]).group(1)
        self.assertNotEqual(nonce(first), nonce(second))

    def test_page_lookup_falls_back(self):
        exact, short, wrong_case, missing, index = self.app.driver.execute_async(
            START_PAGE_FETCH,
            ["/offline.html", "/offline", "/Offline.html", "/no/such/page", "/index.html"])
        self.assertEqual(without_nonce(short["body"]), without_nonce(exact["body"]))
        self.assertEqual(wrong_case["body"], index["body"])
        self.assertEqual(missing["body"], index["body"])
        self.assertIn("<title>MIRELO ZEROVO</title>", index["body"])
        self.assertTrue(all(p["status"] == 200 for p in (exact, short, wrong_case, missing)))

    def test_local_page_gets_the_download_folder(self):
        expected = os.path.join(self.app.home, "Downloads", "Mirelo Zerovo")
        self.assertEqual(self.app.invoke("get_download_folder"), {"ok": expected})

    def test_answers_of_the_channel(self):
        cases = [
            ("plugin:app|name", None, {"ok": "MIRELO ZEROVO"}),
            ("plugin:app|version", None, {"ok": "0.1.21"}),
            ("plugin:app|identifier", None, {"ok": "com.mirelotavrin.zerovo"}),
            ("plugin:window|title", None, {"ok": "MIRELO ZEROVO"}),
            ("plugin:window|is_maximized", None, {"ok": False}),
            ("plugin:window|set_shadow", {"value": True}, {"ok": None}),
            ("plugin:window|get_all_windows", None, {"ok": ["main"]}),
            # The application's own commands are checked like every other: a name that the
            # capability does not grant never reaches the dispatcher.
            ("no_such_command", None, {"error": "Command no_such_command not allowed by ACL"}),
            ("Get_download_folder", None,
             {"error": "Command Get_download_folder not allowed by ACL"}),
            ("plugin:window|set_title", {"title": "x"},
             {"error": "Command plugin:window|set_title not allowed by ACL"}),
            ("plugin:menu|new", None,
             {"error": "The command plugin:menu|new is not available on this platform"}),
            ("plugin:window|scene_identifier", None,
             {"error": "The command plugin:window|scene_identifier is not available on this platform"}),
            ("read_local_file_for_upload", {},
             {"error": "invalid args `path` for command `read_local_file_for_upload`: "
                       "command read_local_file_for_upload missing required key path"}),
        ]
        for command, args, expected in cases:
            with self.subTest(command=command):
                self.assertEqual(self.app.invoke(command, args), expected)

    def test_a_raw_body_reaches_the_command(self):
        answer = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            window.__ZEROVO__.core.invoke('read_local_file_for_upload', new Uint8Array([1, 2, 3]))
              .then((v) => done({ok: v}), (e) => done({error: e}));""")
        self.assertEqual(answer["error"],
                         "invalid args `path` for command `read_local_file_for_upload`: command "
                         "read_local_file_for_upload expected a value for key path but the IPC "
                         "call used a bytes payload")

    def test_events_reach_the_listening_page(self):
        answer = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const api = window.__ZEROVO__;
            const got = [];
            api.event.listen('e2e-ping', (m) => got.push(m.payload)).then(async (stop) => {
              await api.event.emit('e2e-ping', {n: 1});
              await api.event.emitTo('main', 'e2e-ping', {n: 2});
              await api.event.emitTo('elsewhere', 'e2e-ping', {n: 3});
              await new Promise((r) => setTimeout(r, 300));
              await stop();
              await api.event.emit('e2e-ping', {n: 4});
              await new Promise((r) => setTimeout(r, 300));
              done(got);
            }, (e) => done({error: e}));""")
        self.assertEqual(answer, [{"n": 1}, {"n": 2}])

    def test_z_a_file_url_does_not_replace_the_page(self):
        # Dropping a file onto the window asks the webview to open its file:// URL.
        before = self.app.driver.url()
        self.app.driver.execute("window.location.href = 'file:///etc/hostname';")
        time.sleep(1)
        self.assertEqual(self.app.driver.url(), before)
        self.app.driver.execute("window.location.href = 'https://example.com/';")
        time.sleep(1)
        self.assertEqual(self.app.driver.url(), before)


class ForeignOriginTest(harness.ForeignSiteTestCase):
    def test_a_page_of_a_foreign_origin_is_refused(self):
        self.app.driver.navigate(self.origin + "/page.html")
        self.assertEqual(self.app.driver.url(), self.origin + "/page.html")
        self.app.wait_for_page(self.origin + "/page.html", api=False)
        # No page API in a page of an origin that the capability does not allow...
        self.assertEqual(self.app.driver.execute("return typeof window.__ZEROVO__;"), "undefined")
        # ...and its calls, even with the page API's key, are refused by the access check.
        for command in ("get_download_folder", "plugin:app|name", "plugin:store|set"):
            with self.subTest(command=command):
                answer = self.app.driver.execute_async("""
                    const done = arguments[arguments.length - 1];
                    fetch('zerovo://ipc/' + encodeURIComponent(arguments[0]), {method: 'POST',
                          headers: {'Content-Type': 'application/json',
                                    'X-Zerovo-Call': arguments[1]}, body: '{}'})
                      .then(async (r) => done({status: r.status, body: JSON.parse(await r.text())}),
                            (e) => done({error: String(e)}));""", command, harness.CALL_KEY)
                self.assertEqual(answer, {"status": 400,
                                          "body": "Command %s not allowed by ACL" % command})

    def test_an_iframe_of_another_origin_in_a_local_page_is_refused(self):
        self.app.driver.navigate("zerovo://localhost/index.html")
        self.app.wait_for_page("zerovo://localhost/index.html")
        self.assertEqual(self.app.invoke("get_download_folder")["ok"],
                         os.path.join(self.app.home, "Downloads", "Mirelo Zerovo"))
        frame = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const frame = document.createElement('iframe');
            frame.setAttribute('sandbox', 'allow-scripts');
            frame.srcdoc = '<p>inner</p>';
            frame.onload = () => done(frame);
            document.body.appendChild(frame);""")
        self.app.driver.switch_to_frame(frame)
        try:
            answer = self.app.driver.execute_async("""
                const done = arguments[arguments.length - 1];
                // Even with the page API's key, the frame's origin is refused.
                fetch('zerovo://ipc/get_download_folder', {method: 'POST',
                      headers: {'Content-Type': 'application/json',
                                'X-Zerovo-Call': arguments[0]}, body: '{}'})
                  .then(async (r) => done({origin: self.origin, status: r.status,
                                           body: JSON.parse(await r.text())}),
                        (e) => done({error: String(e)}));""", harness.CALL_KEY)
        finally:
            self.app.driver.switch_to_parent()
        self.assertEqual(answer, {"origin": "null", "status": 400,
                                  "body": "Command get_download_folder not allowed by ACL"})


def write_unreadable_settings(home):
    folder = os.path.join(home, ".local", "share", "com.mirelotavrin.zerovo")
    os.makedirs(folder)
    with open(os.path.join(folder, "mirelo-settings.json"), "w") as settings:
        settings.write("{ this is not JSON")


class StoreRecoveryNoticeTest(harness.AppTestCase):
    prepare_home = staticmethod(write_unreadable_settings)

    def test_an_unreadable_settings_file_is_reported_to_the_user(self):
        # The offline page lists the library as it loads, which reads the settings: that first
        # read finds the file unreadable and the notice shows, once, whatever reads follow.
        answer = self.app.invoke("get_download_folder")
        self.assertIn("ok", answer)
        window, shown = harness.next_dialog(self.app.home)
        self.assertEqual(len(harness.dialog_windows()), 1)
        self.assertEqual(len(harness.shown_dialogs(self.app.home)), 1)
        # Titled with the product's name, a plain sentence, the reader's message only in the
        # secondary line.
        self.assertEqual(shown["kind"], "notice")
        self.assertEqual(shown["title"], "MIRELO ZEROVO")
        self.assertEqual(shown["message"],
                         "Your settings could not be read, so MIRELO ZEROVO started with default "
                         "settings. A copy of the old settings file was kept.")
        settings = os.path.join(self.app.home, ".local", "share", "com.mirelotavrin.zerovo",
                                "mirelo-settings.json")
        self.assertTrue(shown["detail"].startswith(settings + ": "), shown["detail"])
        self.assertRegex(shown["detail"],
                         r": .+\. Kept as .*mirelo-settings\.json\.unreadable-[^/]*\.$")
        self.assertIn('"MIRELO ZEROVO"', harness.x_property(window, "_NET_WM_NAME"))
        self.assertIn("_NET_WM_STATE_MODAL", harness.x_property(window, "_NET_WM_STATE"))
        self.assertIn(harness.x_window().lower().replace("0x", ""),
                      harness.x_property(window, "WM_TRANSIENT_FOR").lower())
        self.assertIn('"dark"', harness.x_property(window, "_GTK_THEME_VARIANT"))
        harness.screenshot("shell-store-recovery-notice")
        harness.answer_dialog(window)


class ExitStatusTest(unittest.TestCase):
    def test_without_a_display_the_program_ends_with_status_101(self):
        harness.wait_no_instance()
        home = tempfile.mkdtemp(prefix="zerovo-e2e-")
        env = harness.program_env(home)
        env.pop("DISPLAY", None)
        run = subprocess.run([harness.binary()], env=env, capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(run.returncode, 101, run.stderr)
        self.assertRegex(run.stderr, r"error while running Mirelo Zerovo desktop app: .+\n")

    def test_closing_the_window_ends_the_program_with_status_0(self):
        harness.wait_no_instance()
        home = tempfile.mkdtemp(prefix="zerovo-e2e-")
        program = subprocess.Popen([harness.binary()], env=harness.program_env(home),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 20
            wid = None
            while wid is None and time.monotonic() < deadline:
                wid = harness.x_window()
                time.sleep(0.2)
            self.assertIsNotNone(wid, "the window did not appear")
            time.sleep(1)
            subprocess.run(["xdotool", "windowactivate", "--sync", wid], timeout=10, check=False)
            subprocess.run(["xdotool", "key", "alt+F4"], timeout=10, check=False)
            self.assertEqual(program.wait(timeout=20), 0)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()


if __name__ == "__main__":
    unittest.main()
