"""The developer scripts, each run from a copy in a temporary tree whose neighbours (the scripts
it calls, cmake, the program) are small recording stand-ins: what the script itself decides is
real, the minutes of installing and building are not."""

import json
import os
import shutil
import stat
import subprocess
import tempfile
import unittest
import wave

SOURCE = os.environ.get("ZEROVO_SOURCE_DIR",
                        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
                            __file__)))))
SCRIPTS = os.path.join(SOURCE, "scripts")


def write_program(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as file:
        file.write("#!/usr/bin/env bash\n" + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def recorder(record):
    """A stand-in that appends its name and arguments to the record and succeeds."""
    return 'echo "$(basename "$0") $*" >> %s\n' % record


class ScriptTree(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zerovo-scripts-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.record = os.path.join(self.root, "record.txt")

    def calls(self):
        try:
            with open(self.record) as file:
                return file.read().splitlines()
        except FileNotFoundError:
            return []

    def copy_script(self, name):
        target = os.path.join(self.root, "scripts", name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(os.path.join(SCRIPTS, name), target)
        return target


class StartScriptTest(ScriptTree):
    def setUp(self):
        super().setUp()
        self.script = self.copy_script("start.sh")
        for name in ("install-deps.sh", "build.sh"):
            write_program(os.path.join(self.root, "scripts", name), recorder(self.record))
        write_program(os.path.join(self.root, "build-release", "src", "mirelo-zerovo"),
                      recorder(self.record))

    def run_start(self, **display):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(display)
        return subprocess.run(["bash", self.script, "--version"], env=env, capture_output=True,
                              text=True, timeout=60)

    def test_without_a_display_it_says_so_before_building(self):
        run = self.run_start()
        self.assertEqual(run.returncode, 1)
        self.assertIn("no display", run.stderr)
        self.assertIn("DISPLAY", run.stderr)
        self.assertEqual(self.calls(), [])

    def test_with_a_display_it_installs_builds_and_starts(self):
        for display in ({"DISPLAY": ":7"}, {"WAYLAND_DISPLAY": "wayland-0"}):
            with self.subTest(display=display):
                if os.path.exists(self.record):
                    os.remove(self.record)
                run = self.run_start(**display)
                self.assertEqual(run.returncode, 0, run.stderr)
                names = [line.split()[0] for line in self.calls()]
                self.assertEqual(names, ["install-deps.sh", "build.sh", "mirelo-zerovo"])
                self.assertEqual(self.calls()[-1], "mirelo-zerovo --version")


class BuildScriptTest(ScriptTree):
    def setUp(self):
        super().setUp()
        self.script = self.copy_script("build.sh")
        self.bin = os.path.join(self.root, "bin")
        write_program(os.path.join(self.bin, "cmake"), recorder(self.record))

    def run_build(self, level=None):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        env.pop("CMAKE_BUILD_PARALLEL_LEVEL", None)
        if level is not None:
            env["CMAKE_BUILD_PARALLEL_LEVEL"] = level
        return subprocess.run(["bash", self.script, "out", "-DX=1"], env=env,
                              capture_output=True, text=True, timeout=60)

    def test_the_number_of_jobs(self):
        nproc = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
        for level, jobs in ((None, nproc), ("2", "2"), ("13", "13")):
            with self.subTest(level=level):
                if os.path.exists(self.record):
                    os.remove(self.record)
                run = self.run_build(level)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(self.calls()[-1], "cmake --build out -j " + jobs)
                self.assertIn("-DX=1", self.calls()[0])

    def test_a_level_that_is_no_number_is_refused_before_configuring(self):
        for level in ("0", "two", "-1", "4x", "2 3"):
            with self.subTest(level=level):
                if os.path.exists(self.record):
                    os.remove(self.record)
                run = self.run_build(level)
                self.assertEqual(run.returncode, 2)
                self.assertIn("CMAKE_BUILD_PARALLEL_LEVEL", run.stderr)
                self.assertEqual(self.calls(), [])


class FillOfflineLibraryTest(ScriptTree):
    def run_fill(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env["HOME"] = self.root
        return subprocess.run(["python3", os.path.join(SCRIPTS, "fill-offline-library.py")],
                              env=env, capture_output=True, text=True, timeout=120)

    def settings_file(self):
        return os.path.join(self.root, ".local", "share", "com.mirelotavrin.zerovo",
                            "mirelo-settings.json")

    def test_writes_wav_files_and_entries_and_keeps_other_settings(self):
        os.makedirs(os.path.dirname(self.settings_file()))
        with open(self.settings_file(), "w") as file:
            json.dump({"offline_library": [{"asset_id": "mine", "title": "Mine",
                                            "filename": "mine.wav", "downloaded_at": "x"}],
                       "other": 1}, file)
        for _ in range(2):  # a second run replaces its own samples
            run = self.run_fill()
            self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.settings_file(), encoding="utf-8") as file:
            settings = json.load(file)
        folder = os.path.join(self.root, "Downloads", "Mirelo Zerovo")
        self.assertEqual(settings["download_folder"], folder)
        self.assertEqual(settings["other"], 1)
        library = settings["offline_library"]
        self.assertEqual(library[0]["asset_id"], "mine")
        demo = library[1:]
        self.assertEqual(len(demo), 5)
        self.assertEqual(len({entry["asset_id"] for entry in demo}), 5)
        keys = ["asset_id", "title", "filename", "genre", "instrument", "bpm", "musical_key",
                "sample_type", "duration_ms", "downloaded_at"]
        for entry in demo:
            self.assertEqual(list(entry), keys)
            self.assertRegex(entry["downloaded_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            with wave.open(os.path.join(folder, entry["filename"])) as sample:
                self.assertEqual((sample.getnchannels(), sample.getsampwidth()), (1, 2))
                seconds = sample.getnframes() / sample.getframerate()
                self.assertAlmostEqual(seconds * 1000, entry["duration_ms"], delta=1)

    def test_an_unreadable_settings_file_is_left_alone(self):
        os.makedirs(os.path.dirname(self.settings_file()))
        with open(self.settings_file(), "w") as file:
            file.write("{ not json")
        run = self.run_fill()
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("nothing was changed", run.stderr)
        with open(self.settings_file()) as file:
            self.assertEqual(file.read(), "{ not json")
        self.assertFalse(os.path.exists(os.path.join(self.root, "Downloads")))


if __name__ == "__main__":
    unittest.main()
