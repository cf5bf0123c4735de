"""The updater in the real window: a page checks for, downloads and installs an update served by
a loopback HTTP server. The Debian package is built with dpkg-deb and signed with a minisign key
made for the test; the test build takes the endpoint, the public key and the installer from the
environment, and the installer is a recorder that keeps its arguments and the package's hash
(the real one, pkexec + apt-get, would change this machine)."""

import base64
import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness

# The updater installs only its own package, built for this machine's architecture.
ARCHITECTURE = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                              text=True).stdout.strip()
PACKAGE_NAME = "mirelo-zerovo_0.2.0_%s.deb" % ARCHITECTURE

RECORDER = """#!/usr/bin/env python3
import hashlib, json, os, sys
package = sys.argv[-1]
with open(package, "rb") as file:
    digest = hashlib.sha256(file.read()).hexdigest()
record = {"args": sys.argv[1:], "sha256": digest,
          "mode": oct(os.stat(package).st_mode & 0o777),
          "folder_mode": oct(os.stat(os.path.dirname(package)).st_mode & 0o777)}
with open(%r, "w") as file:
    json.dump(record, file)
"""

# Checks, downloads with progress, and installs; gives what the page saw.
UPDATE_FLOW = """
const done = arguments[arguments.length - 1];
const [install] = arguments;
const api = window.__ZEROVO__;
(async () => {
  const update = await api.updater.check();
  if (!update) {
    return {update: null};
  }
  const events = [];
  const out = {update: {version: update.version, currentVersion: update.currentVersion,
                        body: update.body, date: update.date, target: update.target}, events};
  try {
    await update.download((progress) => events.push(progress));
    out.downloaded = true;
  } catch (error) {
    out.downloadError = error;
  }
  if (install) {
    try {
      out.installed = await update.install();
    } catch (error) {
      out.installError = error;
    }
    try {
      out.both = await update.downloadAndInstall();
    } catch (error) {
      out.bothError = error;
    }
  }
  return out;
})().then(done, (error) => done({error: String(error)}));
"""


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, timeout=60, **kwargs)


class UpdaterTest(harness.AppTestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="zerovo-updater-e2e-")
        cls.served = os.path.join(cls.work, "served")
        os.makedirs(cls.served)
        cls.record = os.path.join(cls.work, "install-record.json")

        # A small real Debian package and a signature of it.
        root = os.path.join(cls.work, "package")
        os.makedirs(os.path.join(root, "DEBIAN"))
        os.makedirs(os.path.join(root, "usr", "share", "mirelo-zerovo-test"))
        with open(os.path.join(root, "DEBIAN", "control"), "w") as file:
            file.write("Package: mirelo-zerovo\nVersion: 0.2.0\nArchitecture: %s\n"
                       "Maintainer: Test <test@example.invalid>\nDescription: update test\n"
                       % ARCHITECTURE)
        with open(os.path.join(root, "usr", "share", "mirelo-zerovo-test", "data.bin"),
                  "wb") as file:
            file.write(os.urandom(400 * 1024))  # incompressible: the download takes chunks
        cls.package = os.path.join(cls.served, PACKAGE_NAME)
        run("dpkg-deb", "--root-owner-group", "-Znone", "--build", root, cls.package)
        with open(cls.package, "rb") as file:
            cls.package_bytes = file.read()

        cls.keys = cls.make_keys("key")
        cls.other_keys = cls.make_keys("other")
        cls.signature = cls.sign(cls.keys, cls.package, "mirelo-zerovo-test 0.2.0")

        cls.server, cls.base = harness.serve_folder(cls.served)

        recorder = os.path.join(cls.work, "record-install")
        with open(recorder, "w") as file:
            file.write(RECORDER % cls.record)
        os.chmod(recorder, 0o755)
        with open(cls.keys[0], "rb") as file:
            pubkey = base64.b64encode(file.read()).decode()
        cls.env_extra = {"ZEROVO_TEST_UPDATER_ENDPOINT": cls.base + "/latest.json",
                         "ZEROVO_TEST_UPDATER_PUBKEY": pubkey,
                         "ZEROVO_TEST_UPDATER_INSTALLER": recorder}
        try:
            super().setUpClass()
        except Exception:
            cls.server.shutdown()
            shutil.rmtree(cls.work, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.server.shutdown()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def make_keys(cls, name):
        public, secret = (os.path.join(cls.work, name + ".pub"),
                          os.path.join(cls.work, name + ".sec"))
        run("minisign", "-G", "-W", "-f", "-p", public, "-s", secret)
        return public, secret

    @classmethod
    def sign(cls, keys, path, comment):
        signature = path + ".minisig"
        if os.path.exists(signature):
            os.remove(signature)
        run("minisign", "-S", "-W", "-s", keys[1], "-m", path, "-x", signature, "-t", comment)
        with open(signature, "rb") as file:
            return file.read()

    def setUp(self):
        if os.path.exists(self.record):
            os.remove(self.record)

    def publish(self, version, signature=None, name=PACKAGE_NAME):
        manifest = {"version": version, "notes": "New sounds", "pub_date": "2025-02-01T10:00:00Z",
                    "platforms": {
                        "linux-x86_64": {"url": self.base + "/" + name,
                                         "signature": base64.b64encode(
                                             signature or self.signature).decode()},
                        "windows-x86_64": {"url": "https://dl.example/setup.exe",
                                           "signature": "eA=="}}}
        with open(os.path.join(self.served, "latest.json"), "w") as file:
            json.dump(manifest, file)

    def flow(self, install):
        answer = self.app.driver.execute_async(UPDATE_FLOW, install)
        self.assertNotIn("error", answer)
        return answer

    def test_a_check_reports_only_a_newer_version(self):
        for version, newer in [("0.2.0", True), ("0.1.22-beta.1", True), ("0.1.21", False),
                               ("0.1.21-rc.1", False), ("0.1.3", False)]:
            self.publish(version)
            answer = self.app.invoke("plugin:updater|check")
            self.assertIn("ok", answer, version)
            if newer:
                self.assertEqual(answer["ok"]["version"], version)
                self.assertEqual(answer["ok"]["currentVersion"], "0.1.21")
                self.assertEqual(answer["ok"]["body"], "New sounds")
            else:
                self.assertIsNone(answer["ok"], version)

    def test_b_a_verified_update_downloads_with_progress_and_installs(self):
        self.publish("0.2.0")
        answer = self.flow(install=True)
        harness.screenshot("updater-installed")
        self.assertEqual(answer["update"], {"version": "0.2.0", "currentVersion": "0.1.21",
                                            "body": "New sounds", "date": "2025-02-01T10:00:00Z",
                                            "target": "linux-x86_64"})
        self.assertTrue(answer.get("downloaded"), answer)
        events = answer["events"]
        self.assertEqual(events[0], {"event": "Started",
                                     "data": {"contentLength": len(self.package_bytes)}})
        self.assertEqual(events[-1], {"event": "Finished"})
        middle = events[1:-1]
        self.assertGreater(len(middle), 1)
        self.assertTrue(all(e["event"] == "Progress" for e in middle))
        self.assertEqual(sum(e["data"]["chunkLength"] for e in middle), len(self.package_bytes))

        self.assertEqual(answer["installed"], {"version": "0.2.0", "restartRequired": True})
        with open(self.record) as file:
            record = json.load(file)
        self.assertEqual(record["args"][:9], ["/usr/bin/env", "DEBIAN_FRONTEND=noninteractive",
                                              "LC_ALL=C.UTF-8", "/usr/bin/apt-get", "-o",
                                              "DPkg::Lock::Timeout=60", "install", "--yes",
                                              "--reinstall"])
        self.assertEqual(os.path.basename(record["args"][9]), "mirelo-zerovo-0.2.0.deb")
        self.assertEqual(record["sha256"], hashlib.sha256(self.package_bytes).hexdigest())
        self.assertEqual((record["mode"], record["folder_mode"]), ("0o600", "0o700"))
        self.assertFalse(os.path.exists(record["args"][9]), "the package file is removed")
        # An installed update is done with: the same id is no longer known.
        self.assertIn("no update is known under the id", answer["bothError"])

    def test_c_every_tampering_is_refused_and_nothing_is_installed(self):
        tampered = bytearray(self.package_bytes)
        tampered[len(tampered) // 2] ^= 0x01
        with open(os.path.join(self.served, "tampered.deb"), "wb") as file:
            file.write(bytes(tampered))
        shutil.copy(self.package, os.path.join(self.work, "copy.deb"))
        other = self.sign(self.other_keys, os.path.join(self.work, "copy.deb"), "x")
        comment = self.signature.replace(b"mirelo-zerovo-test 0.2.0", b"mirelo-zerovo-test 9.9.9")
        cases = [
            ("tampered package", self.signature, "tampered.deb",
             "the update's signature does not match the public key"),
            ("another key", other, PACKAGE_NAME, "the update was signed with the key "),
            ("tampered trusted comment", comment, PACKAGE_NAME,
             "the trusted comment of the update's signature does not match its global signature"),
            ("truncated signature", self.signature[:-30], PACKAGE_NAME,
             "the update's signature is not a minisign signature"),
        ]
        for name, signature, served, reason in cases:
            self.publish("0.2.0", signature, served)
            answer = self.flow(install=True)
            self.assertTrue(answer.get("downloadError", "").startswith(reason), (name, answer))
            self.assertEqual(answer["installError"],
                             "the update has not been downloaded and verified: download it first",
                             name)
            self.assertTrue(answer.get("bothError", "").startswith(reason), (name, answer))
        self.assertFalse(os.path.exists(self.record), "the installer never ran")

    def test_d_the_page_api_offers_a_restart(self):
        kinds = self.app.driver.execute(
            "const u = window.__ZEROVO__.updater;"
            "return [typeof u.check, typeof u.download, typeof u.install,"
            " typeof u.downloadAndInstall, typeof u.relaunch];")
        self.assertEqual(kinds, ["function"] * 5)


if __name__ == "__main__":
    unittest.main()
