"""From one installed package to the next: the older package of the program is unpacked into a
temporary root and started from there; the newer one, signed and described by the release tool
(tools/make_release.py) with a key made for the test, is served from a loopback HTTP server. The
page checks, downloads and installs it; the installer seam unpacks it over the temporary root as
dpkg would (fixtures/update/unpack_over_root.py; the real pkexec + apt-get would change this
machine). The restart then runs the new program, in the same process, once the old webview
helpers have ended.

The program is started by the test itself with an inspector-server address, and WebDriver
attaches to it there (WebKitWebDriver --target), since the restarted program is the same process
and WebDriver cannot start it again. Environment (set by ctest): ZEROVO_OLD_PACKAGE,
ZEROVO_NEW_PACKAGE, ZEROVO_OLD_VERSION, ZEROVO_NEW_VERSION."""

import base64
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
APP_ID = harness.APP_ID
INSTALLED_FILES = [
    "usr/bin/mirelo-zerovo",
    "usr/share/man/man1/mirelo-zerovo.1.gz",
    "usr/share/applications/%s.desktop" % APP_ID,
    "usr/share/icons/hicolor/32x32/apps/%s.png" % APP_ID,
    "usr/share/icons/hicolor/128x128/apps/%s.png" % APP_ID,
    "usr/share/icons/hicolor/256x256/apps/%s.png" % APP_ID,
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID,
    "usr/share/doc/mirelo-zerovo/copyright",
    "usr/share/doc/mirelo-zerovo/changelog.gz",
]

# Checks for the update and installs it; gives what the page saw.
UPDATE_FLOW = """
const done = arguments[arguments.length - 1];
const api = window.__ZEROVO__;
(async () => {
  const update = await api.updater.check();
  if (!update) {
    return {update: null};
  }
  const out = {version: update.version, currentVersion: update.currentVersion};
  try {
    out.installed = await update.downloadAndInstall(() => {});
  } catch (error) {
    out.installError = String(error);
  }
  return out;
})().then(done, (error) => done({error: String(error)}));
"""


def env_value(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(name + " is not set: run this test through ctest")
    return value


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=120, **kwargs)


def executable_of(pid):
    try:
        return os.readlink("/proc/%d/exe" % pid)
    except OSError:
        return None


def descendants(pid):
    """Every process below pid, from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as file:
                    text = file.read()
            except OSError:
                continue
            parents[int(entry)] = int(text[text.rindex(")") + 2:].split()[1])
    found = []
    for child in parents:
        ancestor = parents.get(child)
        while ancestor and ancestor > 1:
            if ancestor == pid:
                found.append(child)
                break
            ancestor = parents.get(ancestor)
    return found


def open_descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as file:
            text = file.read()
    except OSError:
        return False
    return text[text.rindex(")") + 2] != "Z"


class PackageUpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.old_package = env_value("ZEROVO_OLD_PACKAGE")
        cls.new_package = env_value("ZEROVO_NEW_PACKAGE")
        cls.old_version = env_value("ZEROVO_OLD_VERSION")
        cls.new_version = env_value("ZEROVO_NEW_VERSION")
        cls.work = tempfile.mkdtemp(prefix="zerovo-package-update-")
        cls.root = os.path.join(cls.work, "root")
        run("dpkg-deb", "--extract", cls.old_package, cls.root)

        cls.served = os.path.join(cls.work, "served")
        os.makedirs(cls.served)
        cls.server, cls.base = harness.serve_folder(cls.served)

        # The release: the newer package, its signature and the manifest, by the release tool.
        cls.public_key = os.path.join(cls.work, "release.pub")
        cls.secret_key = os.path.join(cls.work, "release.key")
        run("minisign", "-G", "-W", "-p", cls.public_key, "-s", cls.secret_key)
        run("python3", os.path.join(SOURCE_ROOT, "tools", "make_release.py"),
            "--package", cls.new_package, "--secret-key", cls.secret_key,
            "--public-key", cls.public_key, "--url-base", cls.base, "--notes", "New sounds",
            "--out", cls.served)
        cls.program = None
        cls.drivers = []

    @classmethod
    def tearDownClass(cls):
        for driver in cls.drivers:
            driver.close()
        if cls.program is not None:
            helpers = descendants(cls.program.pid)
            harness.stop_process(cls.program)
            for pid in helpers:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            cls.program_log.close()
        cls.server.shutdown()
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_a_the_package_installs_at_the_standard_places(self):
        for path in INSTALLED_FILES:
            self.assertTrue(os.path.isfile(os.path.join(self.root, path)), path)
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin/mirelo-zerovo"), os.X_OK))
        run("desktop-file-validate",
            os.path.join(self.root, "usr/share/applications/%s.desktop" % APP_ID))
        metainfo = os.path.join(self.root, "usr/share/metainfo/%s.metainfo.xml" % APP_ID)
        run("appstreamcli", "validate", "--no-net", metainfo)
        with open(metainfo) as file:
            self.assertIn('<release version="%s"' % self.old_version, file.read())

        fields = {}
        for field in ("Package", "Version", "Architecture", "Depends"):
            fields[field] = run("dpkg-deb", "--field", self.old_package, field).stdout.strip()
        self.assertEqual(fields["Package"], "mirelo-zerovo")
        self.assertEqual(fields["Version"], self.old_version)
        self.assertEqual(fields["Architecture"], run("dpkg", "--print-architecture").stdout.strip())
        depends = [item.strip().split(" ")[0] for item in fields["Depends"].split(",")]
        for needed in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "pkexec"):
            self.assertIn(needed, depends)

    def test_b_the_release_manifest_describes_the_signed_package_for_the_updater(self):
        with open(os.path.join(self.served, "latest.json")) as file:
            manifest = json.load(file)
        name = os.path.basename(self.new_package)
        self.assertEqual(manifest["version"], self.new_version)
        self.assertEqual(manifest["notes"], "New sounds")
        self.assertRegex(manifest["pub_date"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(list(manifest["platforms"]), ["linux-x86_64"])
        entry = manifest["platforms"]["linux-x86_64"]
        self.assertEqual(entry["url"], self.base + "/" + name)
        with open(os.path.join(self.served, name + ".minisig"), "rb") as file:
            self.assertEqual(base64.b64decode(entry["signature"]), file.read())
        run("minisign", "-V", "-p", self.public_key, "-m", os.path.join(self.served, name))

    def test_b_a_release_signed_with_another_key_is_not_published(self):
        other = os.path.join(self.work, "other")
        os.makedirs(other)
        run("minisign", "-G", "-W", "-p", os.path.join(other, "other.pub"), "-s",
            os.path.join(other, "other.key"))
        out = os.path.join(other, "out")
        release = subprocess.run(
            ["python3", os.path.join(SOURCE_ROOT, "tools", "make_release.py"), "--package",
             self.new_package, "--secret-key", os.path.join(other, "other.key"),
             "--public-key", self.public_key, "--url-base", self.base, "--out", out],
            capture_output=True, text=True, timeout=120)
        self.assertNotEqual(release.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(out, "latest.json")))

    def start_program(self):
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        self.inspector = "127.0.0.1:%d" % harness.free_port()
        with open(self.public_key, "rb") as file:
            pubkey = base64.b64encode(file.read()).decode()
        self.record = os.path.join(self.work, "installed-versions")
        extra = {"WEBKIT_INSPECTOR_SERVER": self.inspector,
                 "ZEROVO_TEST_UPDATER_ENDPOINT": self.base + "/latest.json",
                 "ZEROVO_TEST_UPDATER_PUBKEY": pubkey,
                 "ZEROVO_TEST_UPDATER_INSTALLER":
                     os.path.join(HERE, "fixtures", "update", "unpack_over_root.py"),
                 "ZEROVO_TEST_INSTALL_ROOT": self.root,
                 "ZEROVO_TEST_INSTALL_RECORD": self.record}
        type(self).program_log = open(os.path.join(self.work, "program.log"), "wb")
        type(self).program = subprocess.Popen(
            [self.installed_program], env=harness.program_env(home, extra),
            stdout=self.program_log, stderr=subprocess.STDOUT)
        return home

    def attach(self, home):
        """A WebDriver session on the running program, once its inspector server listens."""
        deadline = time.monotonic() + 30
        while True:
            try:
                driver = harness.Driver(home, target=self.inspector)
                break
            except (OSError, harness.WebDriverError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.5)
        self.drivers.append(driver)
        driver.wait_for_page(harness.START_PAGE)
        return driver

    def version_through(self, driver):
        return driver.execute_async(harness.INVOKE_SCRIPT, "plugin:app|version", None)

    def test_c_an_update_installs_the_newer_package_and_the_restart_runs_it(self):
        self.installed_program = os.path.join(self.root, "usr", "bin", "mirelo-zerovo")
        home = self.start_program()
        driver = self.attach(home)
        self.assertEqual(self.version_through(driver), {"ok": self.old_version})
        # The desktop entry names the window's WM class, so the desktop matches the two.
        with open(os.path.join(self.root, "usr/share/applications/%s.desktop" % APP_ID)) as file:
            wm_class = [line.split("=", 1)[1].strip() for line in file
                        if line.startswith("StartupWMClass=")]
        self.assertEqual(wm_class, [APP_ID])
        window = harness.x_window(wm_class=wm_class[0])
        self.assertIsNotNone(window)
        self.assertIn('"%s"' % wm_class[0], run("xprop", "-id", window, "WM_CLASS").stdout)
        pid = self.program.pid
        old_helpers = [child for child in descendants(pid)
                       if (os.path.basename(executable_of(child) or "")).startswith("WebKit")]
        self.assertTrue(old_helpers, "the webview runs in helper processes")
        old_inode = os.stat(self.installed_program).st_ino

        answer = driver.execute_async(UPDATE_FLOW)
        self.assertEqual(answer, {"version": self.new_version,
                                  "currentVersion": self.old_version,
                                  "installed": {"version": self.new_version,
                                                "restartRequired": True}})
        with open(self.record) as file:
            self.assertEqual(file.read().split(), [self.new_version])
        self.assertNotEqual(os.stat(self.installed_program).st_ino, old_inode)
        self.assertTrue(executable_of(pid).endswith(" (deleted)"),
                        "the old program runs on from its replaced file")

        # The restart answers nothing: the process becomes the new program, and the WebDriver
        # session may end before this call is answered.
        try:
            driver.execute("window.__ZEROVO__.updater.relaunch(); return true;")
        except (OSError, harness.WebDriverError):
            pass
        harness.wait_until(lambda: executable_of(pid) == self.installed_program, 30,
                           "the process to run the installed program's file")
        self.assertEqual(self.program.poll(), None, "the same process goes on")
        self.assertEqual([helper for helper in old_helpers if alive(helper)], [],
                         "the old webview helpers have ended")
        for driver in self.drivers:
            driver.close()
        self.drivers.clear()

        driver = self.attach(home)
        self.assertEqual(self.version_through(driver), {"ok": self.new_version})
        harness.screenshot("package-update-restarted")
        tree = run("xwininfo", "-root", "-tree").stdout
        self.assertEqual(tree.count('"MIRELO ZEROVO": ("%s"' % APP_ID), 1,
                         "one window: the new program's")
        old_program = self.installed_program + " (deleted)"
        left = [entry for entry in os.listdir("/proc")
                if entry.isdigit() and executable_of(int(entry)) == old_program]
        self.assertEqual(left, [], "no process of the old version is left")
        new_helpers = [child for child in descendants(pid)
                       if (os.path.basename(executable_of(child) or "")).startswith("WebKit")]
        self.assertTrue(new_helpers, "the new program's webview has helpers of its own")
        self.assertFalse(set(new_helpers) & set(old_helpers))

        # A second restart of the same program: only standard input, output and error cross an
        # exec, so the new image holds as many descriptors as the one before it (each used to
        # bring about nine more: /dev/urandom, /proc and cgroup files).
        time.sleep(2)  # for the page's own connections to settle
        after_first = open_descriptors(pid)
        driver = self.restart_and_attach(driver, home, pid)
        self.assertEqual(self.version_through(driver), {"ok": self.new_version})
        time.sleep(2)
        after_second = open_descriptors(pid)
        self.assertLessEqual(after_second, after_first + 2,
                             "descriptors after the first restart: %d, after the second: %d"
                             % (after_first, after_second))

    def restart_and_attach(self, driver, home, pid):
        helpers = [child for child in descendants(pid)
                   if os.path.basename(executable_of(child) or "").startswith("WebKit")]
        try:
            driver.execute("window.__ZEROVO__.updater.relaunch(); return true;")
        except (OSError, harness.WebDriverError):
            pass
        harness.wait_until(lambda: not any(alive(helper) for helper in helpers), 30,
                           "the webview helpers of the image before to end")
        for old in self.drivers:
            old.close()
        self.drivers.clear()
        return self.attach(home)


if __name__ == "__main__":
    unittest.main()
