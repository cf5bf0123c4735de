"""The command line: --help and --version answer on standard output without a display, any
other argument is refused in one line with status 2, and GTK's own display option still picks
the display."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness

REFUSAL = "mirelo-zerovo: unknown argument '%s' (see --help)\n"


def run_program(args, display=True, timeout=60):
    home = tempfile.mkdtemp(prefix="zerovo-e2e-")
    try:
        env = harness.program_env(home)
        if not display:
            env.pop("DISPLAY", None)
        return subprocess.run([harness.binary(), *args], env=env, capture_output=True, text=True,
                              timeout=timeout)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def save_output(name, run):
    """What a start printed, kept beside the screenshots (there is no window to show)."""
    path = os.path.join(harness.artifacts_folder(), name + ".txt")
    with open(path, "w", encoding="utf-8") as out:
        out.write("status %d\n--- standard output\n%s--- standard error\n%s"
                  % (run.returncode, run.stdout, run.stderr))


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        harness.wait_no_instance()

    def test_help_and_version_print_on_standard_output_without_a_display(self):
        for args, first_line in (
                (["--help"], "Usage: mirelo-zerovo [--help | --version] [GTK-OPTION...]"),
                (["--version"], "MIRELO ZEROVO 0.1.21"),
                (["--display=:0", "--version"], "MIRELO ZEROVO 0.1.21")):
            with self.subTest(args=args):
                run = run_program(args, display=False)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr, "")
                self.assertEqual(run.stdout.splitlines()[0], first_line)
                save_output("command-line" + "".join(args).replace("=", "-").replace(":", ""),
                            run)
        self.assertIn("--display=DISPLAY", run_program(["--help"], display=False).stdout)

    def test_any_other_argument_is_refused_in_one_line_with_status_2(self):
        for args, named in ((["--bogus"], "--bogus"), (["sample.wav"], "sample.wav"),
                            (["-h"], "-h"), (["--display=:0", "--verbose"], "--verbose"),
                            (["--bogus", "--version"], "--bogus"),
                            (["--help", "--bogus"], "--bogus")):
            for display in (True, False):
                with self.subTest(args=args, display=display):
                    run = run_program(args, display=display)
                    self.assertEqual(run.returncode, 2)
                    self.assertEqual(run.stdout, "")
                    self.assertEqual(run.stderr, REFUSAL % named)
                    if not display:
                        save_output("command-line-refused" + named, run)
        self.assertIsNone(harness.x_window(), "a refused start opened no window")

    def test_gtk_display_option_picks_the_display(self):
        # With no DISPLAY in the environment, --display alone brings the window up.
        home = tempfile.mkdtemp(prefix="zerovo-e2e-")
        env = harness.program_env(home)
        display = env.pop("DISPLAY")
        program = subprocess.Popen([harness.binary(), "--display=" + display], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            harness.wait_until(harness.x_window, 30, "the window", interval=0.2)
            time.sleep(3)  # for the start page to paint
            harness.screenshot("command-line-display-option")
        finally:
            program.terminate()
            program.wait(timeout=20)
            shutil.rmtree(home, ignore_errors=True)
        harness.wait_no_instance()
        # A display that does not exist is GTK's to refuse.
        run = run_program(["--display=:97"])
        self.assertEqual(run.returncode, 101)
        self.assertIn("failed to initialize GTK", run.stderr)


if __name__ == "__main__":
    unittest.main()
