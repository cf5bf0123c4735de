"""End-to-end harness: the real program in the virtual display that scripts/run-e2e.sh set up,
driven over WebDriver (WebKitWebDriver). Every WebDriver request has a client-side timeout, so a
session that cannot start fails the test instead of hanging it.

Environment (set by ctest through scripts/run-e2e.sh):
  ZEROVO_BINARY      the program under test (a test build: automation is allowed only there)
  DISPLAY            the virtual display, with openbox running in it
  ZEROVO_ARTIFACTS   where screenshots go (tests/e2e/artifacts by default)

The program runs once per session: a start while an earlier program still owns the application
id on the test session's bus would only show that one's window and end. Every start through the
harness therefore waits until no program owns the id (wait_no_instance); tests that start the
program themselves call it first.

The program's own dialogs (the pages' alert and confirm, the settings-recovery notice) are real
GTK windows that WebDriver does not see: next_dialog finds the window and reads what it says from
the test build's record of shown dialogs; answer_dialog answers it with the keyboard.

Typical use:

    class MyTest(harness.AppTestCase):
        def test_something(self):
            self.assertEqual(self.app.invoke("plugin:app|name"), {"ok": "MIRELO ZEROVO"})
"""

import functools
import http.server
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
REQUEST_TIMEOUT = 30  # seconds, for every WebDriver request
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"
APP_ID = "com.mirelotavrin.zerovo"
DIALOG_RECORD = "dialogs.jsonl"  # in the program's home folder
# The key of the page API's calls in a test build, so that tests can post bodies of their own to
# the command channel; and the file where the program records the type of every call's body.
CALL_KEY = secrets.token_hex(32)
CALL_RECORD = "call-record.txt"
# The environment benchmarks add: without the test build's record of every call, which would
# append to a file on each call and be measured with the program.
BENCH_ENV = {"ZEROVO_TEST_CALL_RECORD": ""}
# Where the window of the test build settles: the start page finds the service out of reach
# and hands over to the offline page. A call made before that would die with the start page.
START_PAGE = "zerovo://localhost/offline.html"


def program_pid(driver):
    """The program that WebKitWebDriver started for the session."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % name) as comm:
                command = comm.read().strip()
        except OSError:
            continue
        if int(fields[1]) == driver.process.pid and command.startswith("mirelo-zerovo"):
            return int(name)
    return None


def memory_kib(pid, field):
    """A figure of /proc/PID/status in KiB, such as "VmRSS" or "VmHWM"; 0 when it is absent."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def stop_process(process, timeout=10):
    """Ends a process we started: asked to end, killed if it has not after `timeout` seconds."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def wait_until(predicate, timeout=20, what="the condition", interval=0.1):
    """Polls predicate until it gives a truthy value; returns that value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError("timed out waiting for " + what)


def binary():
    path = os.environ.get("ZEROVO_BINARY")
    if not path or not os.path.exists(path):
        raise unittest.SkipTest("ZEROVO_BINARY does not name the program under test")
    return path


def artifacts_folder():
    folder = os.environ.get("ZEROVO_ARTIFACTS", os.path.join(HERE, "artifacts"))
    os.makedirs(folder, exist_ok=True)
    return folder


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program_env(home, extra=None):
    """The program's environment: a fresh HOME, no XDG folders of the machine's user, no
    portal, and the software rendering that suits Xvfb."""
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("XDG_") and name != "XDG_RUNTIME_DIR":
            del env[name]
    for name in ("GTK_USE_PORTAL", "WAYLAND_DISPLAY", "SystemDrive"):
        env.pop(name, None)
    env["HOME"] = home
    env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
    env["NO_AT_BRIDGE"] = "1"
    env["ZEROVO_TEST_DIALOG_RECORD"] = os.path.join(home, DIALOG_RECORD)
    env["ZEROVO_TEST_CALL_KEY"] = CALL_KEY
    env["ZEROVO_TEST_CALL_RECORD"] = os.path.join(home, CALL_RECORD)
    env.update(extra or {})
    return env


def _bus_call(method, *args):
    """A call to the session bus itself; its printed answer, or None without a bus."""
    try:
        run = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                              "--object-path", "/org/freedesktop/DBus",
                              "--method", "org.freedesktop.DBus." + method, *args],
                             capture_output=True, text=True, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return run.stdout if run.returncode == 0 else None


def instance_pid():
    """The process id of the program that owns the application id on the bus, or None."""
    answer = _bus_call("GetConnectionUnixProcessID", APP_ID)
    if not answer:
        return None
    return int(answer.strip().strip("(),").split()[-1])


def wait_no_instance(timeout=30):
    """Waits until no program owns the application id; one still there after half the time is
    asked to end (SIGTERM)."""
    deadline = time.monotonic() + timeout
    asked = False
    while time.monotonic() < deadline:
        pid = instance_pid()
        if pid is None:
            return
        if not asked and time.monotonic() > deadline - timeout / 2:
            asked = True
            try:
                os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        time.sleep(0.05)
    raise AssertionError("a program still owns %s" % APP_ID)


def frame_probe():
    """The start-up frame probe (tests/e2e/fixtures/frame_probe): named by ctest, or found beside
    the program in its build tree."""
    path = os.environ.get("ZEROVO_FRAME_PROBE")
    if not path:
        build = os.path.dirname(os.path.dirname(os.path.abspath(binary())))
        path = os.path.join(build, "tests", "e2e", "zerovo_frame_probe")
    if not os.path.exists(path):
        raise unittest.SkipTest("the frame probe is not built")
    return path


def probe_start(home, seconds=20, first_frame_png=None):
    """Starts the program under the frame probe, which ends it once the page has painted; gives
    the probe's findings (see frame_probe.cpp)."""
    wait_no_instance()
    out = os.path.join(home, "frames.json")
    extra = {}
    ppm = os.path.join(home, "first-frame.ppm")
    if first_frame_png:
        extra["FRAME_PROBE_FIRST_FRAME"] = ppm
    subprocess.run([frame_probe(), out, str(seconds), binary()], env=program_env(home, extra),
                   check=True, timeout=seconds + 60, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    if first_frame_png and os.path.exists(ppm):
        subprocess.run(["convert", ppm, first_frame_png], check=False, timeout=30)
    with open(out, encoding="utf-8") as file:
        return json.load(file)


def screenshot(name):
    """A picture of the whole virtual display, kept as a test artifact."""
    path = os.path.join(artifacts_folder(), name + ".png")
    subprocess.run(["import", "-window", "root", path], check=False, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


class WebDriverError(Exception):
    pass


class Driver:
    """A WebKitWebDriver process and one session on the program."""

    def __init__(self, home, env_extra=None, target=None):
        """Starts the program under test; with `target` ("127.0.0.1:PORT"), attaches instead to
        a program already running with that inspector-server address (WEBKIT_INSPECTOR_SERVER)."""
        self.home = home
        self.port = free_port()
        self.log = open(os.path.join(home, "webdriver.log"), "ab")
        command = ["WebKitWebDriver", "--port=%d" % self.port]
        if target:
            command.append("--target=" + target)
        self.process = subprocess.Popen(
            command, env=program_env(home, env_extra), stdout=self.log, stderr=subprocess.STDOUT)
        self.base = "http://127.0.0.1:%d" % self.port
        self.session = None
        self._wait_ready()
        options = {} if target else {"binary": binary(), "args": []}
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}
        try:
            value = self._request("POST", "/session", caps)
        except Exception:
            self.close()
            raise
        self.session = value["sessionId"]

    def _wait_ready(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                self._request("GET", "/status", timeout=2)
                return
            except (OSError, WebDriverError):
                time.sleep(0.1)
        raise WebDriverError("WebKitWebDriver did not start")

    def _request(self, method, path, body=None, timeout=REQUEST_TIMEOUT):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                payload = json.loads(response.read() or b"{}")
        except urllib.error.HTTPError as error:
            payload = json.loads(error.read() or b"{}")
            raise WebDriverError("%s %s: %s" % (method, path, payload.get("value", payload)))
        return payload.get("value")

    def command(self, method, path, body=None, timeout=REQUEST_TIMEOUT):
        return self._request(method, "/session/%s%s" % (self.session, path), body, timeout)

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """Runs script with a callback as its last argument (arguments[arguments.length - 1])."""
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def navigate(self, url):
        return self.command("POST", "/url", {"url": url})

    def url(self):
        return self.command("GET", "/url")

    def switch_to_frame(self, element):
        return self.command("POST", "/frame", {"id": element})

    def switch_to_parent(self):
        return self.command("POST", "/frame/parent", {})

    def wait_for_page(self, url, timeout=30, api=True):
        """Waits until the top-level page is `url` (a whole URL, or a path such as
        "/offline.html" of any origin), loaded completely and, with `api`, with the page API in
        it; gives its URL. A call made on a page that is still being left would be lost with
        it, so every test waits for the page it means to talk to, not for the first page that
        has the API."""
        deadline = time.monotonic() + timeout
        href = None
        while time.monotonic() < deadline:
            try:
                href = self.execute(
                    "return document.readyState === 'complete' && (!arguments[0] ||"
                    " !!(window.__ZEROVO__ && window.__ZEROVO__.core))"
                    " ? location.href : null;", api)
            except WebDriverError:
                href = None
            if href and (href == url or
                         (url.startswith("/") and urllib.parse.urlsplit(href).path == url)):
                return href
            time.sleep(0.1)
        raise AssertionError("the window did not reach %s (last on %s)" % (url, href))

    def wait_for(self, script, timeout=15, *args):
        """Polls a script until it gives a truthy value; returns that value."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = self.execute(script, *args)
            except WebDriverError:
                last = None
            if last:
                return last
            time.sleep(0.1)
        raise AssertionError("timed out waiting for: " + script)

    def close(self):
        if self.session is not None:
            try:
                self._request("DELETE", "/session/" + self.session, timeout=15)
            except (OSError, WebDriverError):
                pass
            self.session = None
        stop_process(self.process)
        self.log.close()


# Calls a command through the page API and gives {"ok": value} or {"error": text}.
INVOKE_SCRIPT = """
const done = arguments[arguments.length - 1];
const [cmd, args] = arguments;
window.__ZEROVO__.core.invoke(cmd, args === null ? undefined : args).then(
    (value) => done({ok: value}), (error) => done({error: error}));
"""


class App:
    """The program in the window, with a fresh home folder."""

    def __init__(self, env_extra=None, prepare_home=None):
        self.home = tempfile.mkdtemp(prefix="zerovo-e2e-")
        if prepare_home:
            prepare_home(self.home)
        wait_no_instance()
        self.driver = Driver(self.home, env_extra)

    def invoke(self, cmd, args=None):
        return self.driver.execute_async(INVOKE_SCRIPT, cmd, args)

    def wait_for_page(self, url=START_PAGE, timeout=30, api=True):
        """See Driver.wait_for_page; by default the page the test build's window settles on."""
        return self.driver.wait_for_page(url, timeout, api)

    def close(self):
        self.driver.close()
        wait_no_instance()
        shutil.rmtree(self.home, ignore_errors=True)


def window_type(window_id):
    return subprocess.run(["xprop", "-id", window_id, "_NET_WM_WINDOW_TYPE"],
                          capture_output=True, text=True, timeout=10).stdout


def x_window(title="MIRELO ZEROVO", wm_class="com.mirelotavrin.zerovo"):
    """The X window id of the program's top-level window (not one of its dialogs, which carry
    the same title), found in the window tree."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                          timeout=10).stdout
    for line in tree.splitlines():
        if '"%s"' % title in line and '"%s"' % wm_class in line:
            window_id = line.split()[0]
            if "_NET_WM_WINDOW_TYPE_DIALOG" not in window_type(window_id):
                return window_id
    return None


def visible_windows():
    """The X window ids of the program's visible windows: its main window and its dialogs."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", APP_ID],
                          capture_output=True, text=True, timeout=10).stdout.split()


def dialog_windows():
    """The X window ids of the program's visible dialogs."""
    return [wid for wid in visible_windows() if "_NET_WM_WINDOW_TYPE_DIALOG" in window_type(wid)]


def shown_dialogs(home):
    """What the program's own dialogs said, in the order shown (the test build's record)."""
    try:
        with open(os.path.join(home, DIALOG_RECORD), encoding="utf-8") as record:
            return [json.loads(line) for line in record if line.strip()]
    except FileNotFoundError:
        return []


_dialogs_read = {}  # home folder -> how many of its recorded dialogs next_dialog handed out


def next_dialog(home, timeout=15):
    """Waits for the program's next dialog; gives its X window id and what it says
    ({"kind", "title", "message", "detail"})."""
    deadline = time.monotonic() + timeout
    seen = _dialogs_read.get(home, 0)
    while time.monotonic() < deadline:
        windows = dialog_windows()
        shown = shown_dialogs(home)
        if windows and len(shown) > seen:
            _dialogs_read[home] = seen + 1
            return windows[-1], shown[seen]
        time.sleep(0.1)
    raise AssertionError("no dialog appeared")


def answer_dialog(window_id, key="Return"):
    """Answers a dialog with a key (Return: its default button, OK; Escape: cancel) and waits
    until it is gone."""
    subprocess.run(["xdotool", "windowactivate", "--sync", window_id], timeout=10, check=False,
                   capture_output=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", key],
                   timeout=10, check=False)
    deadline = time.monotonic() + 10
    while window_id in dialog_windows():
        if time.monotonic() > deadline:
            raise AssertionError("the dialog did not close")
        time.sleep(0.1)


def x_property(window_id, name):
    return subprocess.run(["xprop", "-id", window_id, name], capture_output=True, text=True,
                          timeout=10).stdout


def x_geometry(window_id):
    """(x, y, width, height) of a window as the X server sees it."""
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True,
                          timeout=10).stdout
    fields = {}
    for line in info.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            fields[key.strip()] = value.strip()
    return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]), int(fields["Height"]))


def screen_size():
    info = subprocess.run(["xdpyinfo"], capture_output=True, text=True, timeout=10).stdout
    for line in info.splitlines():
        if "dimensions:" in line:
            width, height = line.split()[1].split("x")
            return int(width), int(height)
    raise AssertionError("no screen size in xdpyinfo")


class AppTestCase(unittest.TestCase):
    """One program (and one WebDriver session) per test class; the tests start once the window
    has reached `page` with the page API."""

    env_extra = None
    prepare_home = None  # a function of the home folder, run before the program starts
    page = START_PAGE

    @classmethod
    def setUpClass(cls):
        cls.app = App(cls.env_extra, cls.prepare_home)
        try:
            cls.app.wait_for_page(cls.page)
        except Exception:
            cls.app.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.app.close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve_folder(path):
    """A loopback web server of the files in path, answering from a thread of its own; gives the
    server (end it with shutdown()) and its base URL, "http://127.0.0.1:PORT"."""
    handler = functools.partial(_QuietHandler, directory=path)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d" % server.server_address[1]


class ForeignSiteTestCase(AppTestCase):
    """An AppTestCase with a loopback web server of another origin (`cls.origin`) that serves
    one plain page, `/page.html`, without the page API's origin."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.site = tempfile.mkdtemp(prefix="zerovo-site-")
        with open(os.path.join(cls.site, "page.html"), "w") as page:
            page.write("<!doctype html><title>foreign</title><p>a page of another origin</p>")
        cls.server, cls.origin = serve_folder(cls.site)

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        shutil.rmtree(cls.site, ignore_errors=True)
        super().tearDownClass()
