"""The webview's own files in the real program: WebKit keeps its data in a folder of its own that
no store name reaches, data that earlier versions kept in the settings folder moves there once
(and what pages kept there stays theirs), what a site kept just before the program ended is
there at the next start however it ended, the instance lock lies outside the settings folder, and
a navigation that answers as an attachment writes nothing anywhere."""

import http.server
import os
import secrets
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

import harness

SETTINGS_FOLDER = os.path.join(".local", "share", harness.APP_ID)
WEBVIEW_FOLDER = os.path.join(".local", "share", harness.APP_ID + ".webview")
OWN_PAGE = "zerovo://localhost/index.html"
STORE_REFUSAL = "store file names may not name the webview's own data"


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def files_under(folder):
    """{relative path: bytes} of every regular file under folder."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as file:
                    found[os.path.relpath(path, folder)] = file.read()
    return found


class Run(harness.App):
    """The program on a home folder that outlives it, so that a later start finds what this one
    left."""

    def __init__(self, home, env_extra=None):  # pylint: disable=super-init-not-called
        self.home = home
        harness.wait_no_instance()
        self.driver = harness.Driver(home, env_extra)

    def close(self):
        self.driver.close()
        harness.wait_no_instance()
        wait_processes_gone(self.home)


def wait_processes_gone(home, timeout=30):
    """Waits until no process runs with this home folder: WebKit's helper processes may outlive
    the window for a moment and write their data as they end."""
    marker = b"\0HOME=" + home.encode() + b"\0"

    def running():
        for pid in os.listdir("/proc"):
            if not pid.isdigit() or int(pid) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % pid, "rb") as environ:
                    if marker in b"\0" + environ.read():
                        return True
            except OSError:
                pass
        return False

    harness.wait_until(lambda: not running(), timeout, "the program's processes to end")


def open_own_page(app):
    # The start page goes on to the offline page by itself: leaving it before it has would let
    # its own navigation win over ours.
    app.driver.wait_for("return location.pathname !== '/bootstrap.html' &&"
                        " document.readyState === 'complete';", 30)
    app.driver.navigate(OWN_PAGE)
    app.driver.wait_for_page(OWN_PAGE)


# Loads a store document by name, sets a key and saves it: what a page that wants to overwrite a
# file would do. Gives each step's answer.
STORE_LOAD_AND_SAVE = """
const done = arguments[arguments.length - 1];
const api = window.__ZEROVO__;
(async () => {
  const steps = {};
  for (const path of arguments[0]) {
    try {
      const rid = await api.core.invoke('plugin:store|load', {path});
      await api.core.invoke('plugin:store|set', {rid, key: 'taken', value: true});
      await api.core.invoke('plugin:store|save', {rid});
      steps[path] = {ok: rid};
    } catch (error) {
      steps[path] = {error: String(error)};
    }
  }
  return steps;
})().then(done, (e) => done({failed: String(e)}));
"""


class _SiteHandler(http.server.BaseHTTPRequestHandler):
    """A loopback site: /set.html keeps values in local storage and IndexedDB, /get.html reads
    them back; /attachment?name=...&type=... answers with the token as a download."""

    token = b""
    served = []  # paths of the attachments sent

    def log_message(self, *args):
        pass

    def _send(self, body, headers):
        self.send_response(200)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a refused download may close the connection first

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path == "/attachment":
            query = urllib.parse.parse_qs(url.query)
            headers = [("Content-Type", query.get("type", ["application/octet-stream"])[0])]
            if "name" in query:
                headers.append(("Content-Disposition",
                                'attachment; filename="%s"' % query["name"][0]))
            self._send(self.token, headers)
            type(self).served.append(self.path)
            return
        if url.path == "/link.html":
            self._send(b"<!doctype html><a id=link href='/attachment?type=text/plain' "
                       b"download='../link.sh'>get</a>", [("Content-Type", "text/html")])
            return
        self._send(b"<!doctype html><title>site</title>", [("Content-Type", "text/html")])


def serve_site(token):
    handler = type("Handler", (_SiteHandler,), {"token": token, "served": []})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, handler, "http://127.0.0.1:%d" % server.server_address[1]


KEEP_VALUES = """
const done = arguments[arguments.length - 1];
const value = arguments[0];
document.cookie = 'kept=' + value + '; max-age=86400; path=/';
localStorage.setItem('kept', value);
const open = indexedDB.open('kept', 1);
open.onupgradeneeded = () => open.result.createObjectStore('values');
open.onsuccess = () => {
  const write = open.result.transaction('values', 'readwrite');
  write.objectStore('values').put(value, 'value');
  write.oncomplete = () => { open.result.close(); done(true); };
  write.onerror = () => done(String(write.error));
};
open.onerror = () => done(String(open.error));
"""

READ_VALUES = """
const done = arguments[arguments.length - 1];
const local = localStorage.getItem('kept');
const found = document.cookie.split('; ').find((pair) => pair.startsWith('kept='));
const cookie = found ? found.slice('kept='.length) : null;
const open = indexedDB.open('kept', 1);
open.onupgradeneeded = () => open.result.createObjectStore('values');
open.onsuccess = () => {
  const read = open.result.transaction('values').objectStore('values').get('value');
  read.onsuccess = () => { open.result.close(); done({local, cookie, indexeddb: read.result ?? null}); };
  read.onerror = () => done({local, cookie, indexeddb: String(read.error)});
};
open.onerror = () => done({local, cookie, indexeddb: String(open.error)});
"""


class ServedSiteTestCase(unittest.TestCase):
    """Tests that start programs of their own against one loopback site (`cls.site`)."""

    @classmethod
    def setUpClass(cls):
        cls.server, _, cls.site = serve_site(b"")

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()


class StoreNamesOfWebKitsFilesTest(unittest.TestCase):
    """A user's WebKit files from an earlier run, and the lock of a program without a session
    bus: pages cannot reach them through the store."""

    def test_store_names_reach_neither_webkits_files_nor_the_lock(self):
        home = tempfile.mkdtemp(prefix="zerovo-e2e-")
        runtime = tempfile.mkdtemp(prefix="zerovo-run-")
        webview = os.path.join(home, WEBVIEW_FOLDER)
        settings = os.path.join(home, SETTINGS_FOLDER)
        server, _, site = serve_site(b"")
        try:
            # A site that keeps values makes WebKit write its files.
            app = Run(home)
            try:
                app.wait_for_page()
                app.driver.navigate(site + "/set.html")
                self.assertIs(app.driver.execute_async(KEEP_VALUES, "value"), True)
            finally:
                app.close()
            before = files_under(webview)
            for name in ("storage/salt", "mediakeys/v1/salt"):
                self.assertIn(name, list(before))

            env = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(home, "no-bus"),
                   "XDG_RUNTIME_DIR": runtime}
            app = Run(home, env)
            try:
                open_own_page(app)
                lock = os.path.join(runtime, harness.APP_ID, "instance.lock")
                self.assertTrue(os.path.isfile(lock), lock)
                lock_bytes = read_bytes(lock)
                names = ["hsts-storage.sqlite", "storage/salt", "./storage/salt",
                         "mediakeys/v1/salt", "localstorage/x.localstorage", "instance.lock"]
                steps = app.driver.execute_async(STORE_LOAD_AND_SAVE, names)
                for name in names[:-1]:
                    self.assertEqual(steps[name], {"error": STORE_REFUSAL}, name)
                # The lock's old name is a plain store document in the settings folder now.
                self.assertIn("ok", steps["instance.lock"])

                after = files_under(webview)
                self.assertEqual([name for name, data in before.items()
                                  if after.get(name) != data], [])
                self.assertEqual(read_bytes(lock), lock_bytes)
                self.assertEqual([name for name in os.listdir(settings)
                                  if name not in ("instance.lock", "mirelo-settings.json")], [])
                # The lock still holds: a second start ends at once.
                second = subprocess.run([harness.binary()], env=harness.program_env(home, env),
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual((second.returncode, second.stderr),
                                 (0, "MIRELO ZEROVO is already running.\n"))
                # The settings document and its keys stay reachable through the store.
                folder = app.invoke("get_download_folder")["ok"]
                rid = app.invoke("plugin:store|load", {"path": "mirelo-settings.json"})["ok"]
                self.assertEqual(app.invoke("plugin:store|get",
                                            {"rid": rid, "key": "download_folder"}),
                                 {"ok": folder})
            finally:
                app.close()
        finally:
            server.shutdown()
            server.server_close()
            shutil.rmtree(home, ignore_errors=True)
            shutil.rmtree(runtime, ignore_errors=True)


class EarlierDataMovesOnceTest(ServedSiteTestCase):

    def test_webkits_entries_move_once_and_the_settings_stay(self):
        home = tempfile.mkdtemp(prefix="zerovo-e2e-")
        settings = os.path.join(home, SETTINGS_FOLDER)
        webview = os.path.join(home, WEBVIEW_FOLDER)
        # An earlier version's tree: WebKit's entries beside the settings and the store's files.
        planted_webkit = {"mediakeys/v1/planted": secrets.token_bytes(32),
                          "serviceworkers/planted": secrets.token_bytes(32),
                          "storage/planted": secrets.token_bytes(32)}
        planted_store = {"mirelo-settings.json": b'{"download_folder": "/kept/folder"}',
                         "mirelo-settings.json.unreadable-20250101T000000Z": b"{ not json",
                         "page-store.json": b'{"a": 1}',
                         "instance.lock": b""}
        for name, data in {**planted_webkit, **planted_store}.items():
            os.makedirs(os.path.dirname(os.path.join(settings, name)), exist_ok=True)
            with open(os.path.join(settings, name), "wb") as file:
                file.write(data)
        try:
            app = Run(home)
            try:
                open_own_page(app)
                moved = files_under(webview)
                for name, data in planted_webkit.items():
                    self.assertEqual(moved.get(name), data, name)
                    self.assertFalse(os.path.lexists(os.path.join(settings, name)), name)
                for top in ("mediakeys", "serviceworkers", "storage"):
                    self.assertFalse(os.path.lexists(os.path.join(settings, top)), top)
                self.assertEqual(files_under(settings), planted_store)
                self.assertFalse(os.path.exists(webview + ".moving"))
                # The settings and their keys, as before.
                self.assertEqual(app.invoke("get_download_folder"), {"ok": "/kept/folder"})
                rid = app.invoke("plugin:store|load", {"path": "mirelo-settings.json"})["ok"]
                self.assertEqual(app.invoke("plugin:store|get",
                                            {"rid": rid, "key": "download_folder"}),
                                 {"ok": "/kept/folder"})
            finally:
                app.close()

            # A second start moves nothing again: what turns up in the old place stays there.
            with open(os.path.join(settings, "hsts-storage.sqlite"), "wb") as file:
                file.write(b"left by an earlier version started again")
            app = Run(home)
            try:
                open_own_page(app)
                self.assertEqual(app.invoke("get_download_folder"), {"ok": "/kept/folder"})
                now = files_under(webview)
                for name, data in planted_webkit.items():
                    self.assertEqual(now.get(name), data, name)
                self.assertEqual(files_under(settings)["hsts-storage.sqlite"],
                                 b"left by an earlier version started again")
            finally:
                app.close()
        finally:
            shutil.rmtree(home, ignore_errors=True)

    def test_values_a_site_kept_survive_restarts_and_the_move(self):
        home = tempfile.mkdtemp(prefix="zerovo-e2e-")
        settings = os.path.join(home, SETTINGS_FOLDER)
        webview = os.path.join(home, WEBVIEW_FOLDER)
        value = secrets.token_hex(8)
        kept = {"local": value, "cookie": value, "indexeddb": value}
        try:
            app = Run(home)
            try:
                app.wait_for_page()
                app.driver.navigate(self.site + "/set.html")
                self.assertIs(app.driver.execute_async(KEEP_VALUES, value), True)
            finally:
                app.close()

            self.assertEqual(values_at_next_start(home, self.site), kept)

            # The same data as an earlier version kept it: WebKit's entries in the settings
            # folder, no folder of the webview's own.
            self.assertTrue(os.path.isdir(webview), webview)
            os.makedirs(settings, exist_ok=True)
            for name in os.listdir(webview):
                shutil.move(os.path.join(webview, name), os.path.join(settings, name))
            os.rmdir(webview)
            app = Run(home)
            try:
                app.wait_for_page()
                app.driver.navigate(self.site + "/get.html")
                self.assertEqual(app.driver.execute_async(READ_VALUES), kept)
                self.assertEqual([name for name in os.listdir(settings)
                                  if name != "mirelo-settings.json"], [])
            finally:
                app.close()
        finally:
            shutil.rmtree(home, ignore_errors=True)


def values_at_next_start(home, site):
    """The site's values as a new start of the program in `home` reads them."""
    app = Run(home)
    try:
        app.wait_for_page()
        app.driver.navigate(site + "/get.html")
        return app.driver.execute_async(READ_VALUES)
    finally:
        app.close()


def program_gone(pid):
    """Whether the process has ended (a zombie its parent has still to reap counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def close_by_the_driver(app):
    # What a page's window.close() does too: the view's close signal destroys the window.
    app.driver.command("DELETE", "/window")


def close_by_the_window_manager(app):
    # A close request to the window manager (_NET_CLOSE_WINDOW), which asks the window to close
    # as its close button and Alt+F4 do; unlike a key press it does not depend on which window
    # the window manager let have the focus.
    window = harness.wait_until(harness.x_window, 10, "the window")
    subprocess.run(["wmctrl", "-i", "-c", window], timeout=10, check=True)


def exit_by_the_process_plugin(app):
    # The page API answers on the program's own pages only: the values were kept by the site
    # just before, and the call comes as soon as the own page is there.
    open_own_page(app)
    app.driver.execute("setTimeout(() => window.__ZEROVO__.core.invoke("
                       "'plugin:process|exit', {code: 0}), 0); return true;")


def restart_by_the_process_plugin(app):
    # The restart ends this image's webview helpers before it runs the program again; the new
    # image is then ended as a session's end would (its helpers write what they hold as they
    # see it go).
    pid = harness.program_pid(app.driver)
    open_own_page(app)
    try:
        app.driver.execute("setTimeout(() => window.__ZEROVO__.core.invoke("
                           "'plugin:process|restart'), 0); return true;")
    except (harness.WebDriverError, OSError, ValueError):
        pass  # the restart may come before the answer
    harness.wait_until(lambda: harness.x_window() is None, 30, "the old window to go",
                       interval=0.02)
    harness.wait_until(harness.x_window, 60, "the window after the restart")
    os.kill(pid, signal.SIGTERM)


def end_by_sigterm(app):
    # The program does not catch SIGTERM: it ends at once, and WebKit's helpers, finding it gone,
    # write what they hold and end by themselves.
    os.kill(harness.program_pid(app.driver), signal.SIGTERM)


class SiteDataOfAClosedWindowTest(ServedSiteTestCase):
    """A window closed right after the page kept a cookie, a local-storage item and an IndexedDB
    record: the next start finds all three, whichever way the program ended."""

    def test_values_kept_just_before_the_program_ends_survive(self):
        cases = [("the view's close", close_by_the_driver),
                 ("the window manager's close", close_by_the_window_manager),
                 ("the process plugin's exit", exit_by_the_process_plugin),
                 ("the process plugin's restart", restart_by_the_process_plugin),
                 ("SIGTERM", end_by_sigterm)]
        for label, end in cases:
            with self.subTest(label):
                home = tempfile.mkdtemp(prefix="zerovo-e2e-")
                value = secrets.token_hex(8)
                try:
                    app = Run(home)
                    try:
                        app.wait_for_page()
                        pid = harness.program_pid(app.driver)
                        app.driver.navigate(self.site + "/set.html")
                        self.assertIs(app.driver.execute_async(KEEP_VALUES, value), True)
                        # At once: no waiting for WebKit to have written anything.
                        try:
                            end(app)
                        except (harness.WebDriverError, OSError):
                            pass  # the program may end before it answers
                        harness.wait_until(lambda: program_gone(pid), 30, "the program to end")
                    finally:
                        app.close()

                    self.assertEqual(values_at_next_start(home, self.site),
                                     {"local": value, "cookie": value, "indexeddb": value})
                finally:
                    shutil.rmtree(home, ignore_errors=True)


class AttachmentNavigationTest(harness.AppTestCase):
    """Navigations that answer as a download: nothing is written, in the home folder or next to
    it, and the window stays on its page."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Binary, so that no engine takes it for text it could show.
        cls.token = secrets.token_hex(16).encode() + b"\0\1\2\xff"
        cls.server, cls.handler, cls.site = serve_site(cls.token)

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        super().tearDownClass()

    def written_anywhere(self):
        """Files holding the token: in the home folder, beside it, and in the folder a server's
        "../" would name."""
        found = [os.path.join(self.app.home, name)
                 for name, data in files_under(self.app.home).items() if self.token in data]
        parent = os.path.dirname(self.app.home)
        for name in ("escape.sh", "link.sh", ".bashrc", "bashrc", "attachment"):
            path = os.path.join(parent, name)
            if os.path.isfile(path) and self.token in read_bytes(path):
                found.append(path)
        return found

    def test_attachment_navigations_write_nothing(self):
        cases = [
            ("a hidden name", "top", "/attachment?name=.bashrc"),
            ("a name that climbs", "top", "/attachment?name=../escape.sh"),
            # WebKit 2.50 drops this navigation without making it a download: kept in case a
            # later WebKit does.
            ("a plain octet stream", "top", "/attachment"),
            ("an attachment in a frame", "frame", "/attachment?name=../escape.sh"),
            ("a link with a download attribute", "link", "/link.html"),
        ]
        for label, how, path in cases:
            with self.subTest(label):
                for written in self.written_anywhere():  # each case on its own
                    os.remove(written)
                self.app.driver.navigate(self.site + "/page.html")
                page = self.app.driver.url()
                served = len(self.handler.served)
                if how == "top":
                    self.app.driver.execute("location.href = arguments[0];", self.site + path)
                elif how == "frame":
                    self.app.driver.execute("""
                        const frame = document.createElement('iframe');
                        frame.src = arguments[0];
                        document.body.appendChild(frame);""", self.site + path)
                else:
                    self.app.driver.navigate(self.site + path)
                    self.app.driver.execute("document.getElementById('link').click();")
                if how != "link":  # a refused link download may never ask the server
                    harness.wait_until(lambda: len(self.handler.served) > served,
                                       what="the attachment to be sent")
                # WebKit saves a download of this size within moments: give it time to.
                deadline = time.monotonic() + 3
                while time.monotonic() < deadline:
                    self.assertEqual(self.written_anywhere(), [])
                    time.sleep(0.2)
                self.assertFalse(os.path.exists(os.path.join(self.app.home, "Downloads")))
                if how != "link":
                    self.assertEqual(self.app.driver.url(), page)
        # The window goes on serving its own page.
        open_own_page(self.app)
        self.assertIn("ok", self.app.invoke("get_download_folder"))


if __name__ == "__main__":
    unittest.main()
