"""One program per session: a second start shows the first one's window and ends with status 0;
without a session bus a lock file keeps a second start from running; a restart of the program
(which replaces its image in the same process) is not taken for a second start."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness


def active_window():
    text = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], capture_output=True,
                          text=True, timeout=10).stdout
    return int(text.strip().split()[-1], 16)


def main_windows():
    """The program's visible main windows (its dialogs left out)."""
    return [wid for wid in harness.visible_windows()
            if "_NET_WM_WINDOW_TYPE_DIALOG" not in harness.window_type(wid)
            and '"MIRELO ZEROVO"' in harness.x_property(wid, "_NET_WM_NAME")]


class SecondStartTest(harness.AppTestCase):
    def test_a_second_start_raises_the_first_window_and_ends_with_status_0(self):
        window = harness.wait_until(harness.x_window, what="the window")
        first = harness.instance_pid()
        self.assertIsNotNone(first)
        subprocess.run(["xdotool", "windowminimize", "--sync", window], timeout=10, check=False)
        harness.wait_until(
            lambda: "_NET_WM_STATE_HIDDEN" in harness.x_property(window, "_NET_WM_STATE"),
            what="minimised")

        started = time.monotonic()
        second = subprocess.run([harness.binary()], env=harness.program_env(self.app.home),
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertEqual((second.stdout, second.stderr), ("", ""))
        self.assertLess(time.monotonic() - started, 10)

        harness.wait_until(
            lambda: "_NET_WM_STATE_HIDDEN" not in harness.x_property(window, "_NET_WM_STATE"),
            what="shown")
        harness.wait_until(lambda: active_window() == int(window, 16), what="focused")
        self.assertEqual(len(main_windows()), 1)
        self.assertEqual(harness.instance_pid(), first)
        # The first program goes on serving its page, the one writer of the settings.
        self.assertIn("ok", self.app.invoke("get_download_folder"))
        harness.screenshot("single-instance-second-start-raised")


class WithoutSessionBusTest(unittest.TestCase):
    def test_the_lock_file_keeps_a_second_start_from_running(self):
        # The lock lies in the session's runtime folder, else in the user's state folder; never
        # in the settings folder, whose files pages open by name through the store.
        runtime = tempfile.mkdtemp(prefix="zerovo-run-")
        try:
            for label, runtime_dir, lock in [
                    ("with a runtime folder", runtime,
                     lambda home: os.path.join(runtime, harness.APP_ID, "instance.lock")),
                    ("without one", None,
                     lambda home: os.path.join(home, ".local", "state", harness.APP_ID,
                                               "instance.lock"))]:
                with self.subTest(label):
                    self.check_the_lock(runtime_dir, lock)
        finally:
            shutil.rmtree(runtime, ignore_errors=True)

    def check_the_lock(self, runtime_dir, lock_of):
        harness.wait_no_instance()
        home = tempfile.mkdtemp(prefix="zerovo-e2e-")
        env = harness.program_env(home, {"DBUS_SESSION_BUS_ADDRESS":
                                         "unix:path=" + os.path.join(home, "no-bus")})
        env.pop("XDG_RUNTIME_DIR", None)
        if runtime_dir:
            env["XDG_RUNTIME_DIR"] = runtime_dir
        first = subprocess.Popen([harness.binary()], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            window = harness.wait_until(harness.x_window, 30, "the window")
            self.assertIsNone(harness.instance_pid(), "the program is not on the test bus")
            lock = lock_of(home)
            self.assertTrue(os.path.exists(lock), lock)
            self.assertFalse(os.path.exists(os.path.join(home, ".local", "share", harness.APP_ID,
                                                         "instance.lock")))

            second = subprocess.run([harness.binary()], env=env, capture_output=True, text=True,
                                    timeout=30)
            self.assertEqual(second.returncode, 0)
            self.assertEqual(second.stdout, "")
            self.assertEqual(second.stderr, "MIRELO ZEROVO is already running.\n")
            time.sleep(1)
            self.assertEqual([int(w) for w in main_windows()], [int(window, 16)])
            self.assertIsNone(first.poll())
            harness.screenshot("single-instance-without-bus")
        finally:
            first.terminate()
            first.wait(timeout=20)
        # Once the first has ended, the next start runs.
        third = subprocess.Popen([harness.binary()], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            harness.wait_until(harness.x_window, 30, "the window of the next start")
        finally:
            third.terminate()
            third.wait(timeout=20)
            shutil.rmtree(home, ignore_errors=True)


class RestartTest(unittest.TestCase):
    def test_a_restart_brings_the_window_back_in_the_same_process(self):
        app = harness.App()
        pid = None
        try:
            app.wait_for_page()
            window = harness.wait_until(harness.x_window, what="the window")
            pid = harness.instance_pid()
            self.assertIsNotNone(pid)
            # Called after the script has returned: the process replaces its image inside it.
            app.driver.execute("""
                setTimeout(() => window.__ZEROVO__.core.invoke('plugin:process|restart'), 100);
                return true;""")
            # The old image's window goes away with it (the X server may hand the new one the
            # same id), then the new image opens its own.
            harness.wait_until(lambda: harness.x_window() is None, 30, "the old window to go",
                               interval=0.02)
            again = harness.wait_until(harness.x_window, 60, "the window after the restart")
            self.assertEqual(harness.instance_pid(), pid)
            self.assertIn("= %d" % pid, harness.x_property(again, "_NET_WM_PID"))
            self.assertEqual(len(main_windows()), 1)
            time.sleep(1)
            harness.screenshot("single-instance-after-restart")
        finally:
            if pid is not None:
                try:
                    os.kill(pid, 15)
                except OSError:
                    pass
            app.close()


if __name__ == "__main__":
    unittest.main()
