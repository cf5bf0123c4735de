"""The release tool as a maintainer runs it: a staging release and a production release made one
after the other in the same build folder, with two keys (the second with a password given in a
file). Each release's program must trust the key it was released with and the origin it was
given, whatever the build folder held before; the tool prints both. An http --url-base is
refused before anything is built.

Each release is a real shipping build of the program (the first from nothing, so this test takes
as long as a build). Environment (set by ctest): ZEROVO_RELEASE_BUILD_DIR, the build folder the
releases share."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(os.path.dirname(HERE))
TOOL = os.path.join(SOURCE_ROOT, "tools", "make_release.py")
ENDPOINT = "/api/desktop/update/latest.json"


def make_key(folder, name, password=None):
    public, secret = os.path.join(folder, name + ".pub"), os.path.join(folder, name + ".key")
    if password is None:
        subprocess.run(["minisign", "-G", "-W", "-p", public, "-s", secret], check=True,
                       capture_output=True)
    else:
        subprocess.run(["minisign", "-G", "-p", public, "-s", secret], check=True,
                       capture_output=True, input="%s\n%s\n" % (password, password), text=True)
    with open(public) as file:
        raw = base64.b64decode(file.read().splitlines()[1])
    return public, secret, raw[2:10][::-1].hex().upper()


def embedded_key(package):
    """The public-key file the program inside the package was built with."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True,
                         capture_output=True).stdout
    with tempfile.TemporaryDirectory() as scratch:
        archive = os.path.join(scratch, "data.tar")
        with open(archive, "wb") as file:
            file.write(tar)
        subprocess.run(["tar", "-xf", archive, "-C", scratch, "./usr/bin/mirelo-zerovo"],
                       check=True)
        with open(os.path.join(scratch, "usr", "bin", "mirelo-zerovo"), "rb") as file:
            program = file.read()
    found = set(re.findall(rb"dW50cnVzdGVkIGNvbW1lbnQ6[A-Za-z0-9+/]+={0,2}", program))
    endpoints = set(re.findall(rb"https://[A-Za-z0-9.:-]+" + re.escape(ENDPOINT.encode()),
                               program))
    return ({base64.b64decode(key).decode() for key in found},
            {endpoint.decode() for endpoint in endpoints})


class ReleaseToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zerovo-release-test-")
        cls.build_dir = os.environ.get("ZEROVO_RELEASE_BUILD_DIR") or os.path.join(cls.work,
                                                                                   "build")
        cls.staging = make_key(cls.work, "staging")
        cls.production = make_key(cls.work, "production", password="a long release password")
        cls.password_file = os.path.join(cls.work, "password")
        with open(cls.password_file, "w") as file:
            file.write("a long release password\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def release(self, keys, out, *extra):
        env = dict(os.environ)
        env.pop("ZEROVO_RELEASE_KEY_PASSWORD", None)
        return subprocess.run(
            ["python3", TOOL, "--public-key", keys[0], "--secret-key", keys[1],
             "--build-dir", self.build_dir, "--jobs", "4", "--out", out, *extra],
            capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL, timeout=3600)

    def check_release(self, run, keys, out, origin):
        self.assertEqual(run.returncode, 0, run.stderr[-3000:])
        self.assertIn("trusted key id %s\n" % keys[2], run.stdout)
        self.assertIn("update endpoint %s%s (origin %s)\n" % (origin, ENDPOINT, origin),
                      run.stdout)
        with open(os.path.join(out, "latest.json")) as file:
            manifest = json.load(file)
        (entry,) = manifest["platforms"].values()
        package = os.path.join(out, os.path.basename(entry["url"]))
        with open(keys[0]) as file:
            self.assertEqual(embedded_key(package), ({file.read()}, {origin + ENDPOINT}),
                             "the program trusts the release's key and origin")
        subprocess.run(["minisign", "-V", "-q", "-p", keys[0], "-m", package], check=True)

    def test_a_an_http_address_is_refused_before_the_build(self):
        out = os.path.join(self.work, "refused")
        run = self.release(self.staging, out, "--url-base", "http://downloads.example/desktop")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("--url-base must be an https:// address", run.stderr)
        self.assertNotIn("Building", run.stdout)
        self.assertFalse(os.path.exists(out))

    def test_b_a_password_key_without_its_password_is_refused_before_the_build(self):
        out = os.path.join(self.work, "no-password")
        run = self.release(self.production, out, "--url-base", "https://dl.example/desktop")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("--password-file", run.stderr)
        wrong = os.path.join(self.work, "wrong-password")
        with open(wrong, "w") as file:
            file.write("not it\n")
        run = self.release(self.production, out, "--url-base", "https://dl.example/desktop",
                           "--password-file", wrong)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("Wrong password", run.stderr)
        self.assertFalse(os.path.exists(out))

    def test_c_staging_then_production_in_one_build_folder(self):
        staging_out = os.path.join(self.work, "staging-out")
        run = self.release(self.staging, staging_out, "--url-base",
                           "https://staging.mirelo-zerovo.example/downloads",
                           "-D", "ZEROVO_SERVICE_ORIGIN=https://staging.mirelo-zerovo.example")
        self.check_release(run, self.staging, staging_out,
                           "https://staging.mirelo-zerovo.example")

        # The production release names neither the staging key nor the staging origin: the
        # build must not keep them.
        production_out = os.path.join(self.work, "production-out")
        run = self.release(self.production, production_out, "--url-base",
                           "https://app.mirelo-zerovo.example/downloads", "--password-file",
                           self.password_file)
        self.check_release(run, self.production, production_out,
                           "https://app.mirelo-zerovo.example")


if __name__ == "__main__":
    unittest.main()
