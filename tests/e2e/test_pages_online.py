"""The connection probe of the start page and of the offline page's retry, against a loopback
HTTPS server standing in for the service. Runs on a test build whose service origin is
https://localhost:47443 (see fixtures/pages/pages_tests.cmake); the program trusts the
certificate made for the run through ZEROVO_TEST_TRUSTED_CERT."""

import os
import shutil
import sys
import tempfile
import time
import unittest

import harness

sys.path.insert(0, os.path.join(harness.HERE, "fixtures", "pages"))
import pages_support as ps  # noqa: E402

OFFLINE_URL = "zerovo://localhost/offline.html"
SERVICE_URL = ps.ONLINE_ORIGIN + "/"


def setUpModule():
    global CERT_DIR, SERVICE, PROGRAM_ENV
    CERT_DIR = tempfile.mkdtemp(prefix="zerovo-cert-")
    cert, key = ps.make_certificate(CERT_DIR)
    SERVICE = ps.FakeService(cert, key)
    PROGRAM_ENV = {"ZEROVO_TEST_TRUSTED_CERT": cert, "ALSOFT_DRIVERS": "null"}


def tearDownModule():
    SERVICE.close()
    shutil.rmtree(CERT_DIR, ignore_errors=True)


def wait_url(driver, predicate, timeout):
    deadline = time.monotonic() + timeout
    url = None
    while time.monotonic() < deadline:
        try:
            url = driver.url()
        except harness.WebDriverError:
            url = None
        if url and predicate(url):
            return url
        time.sleep(0.05)
    raise AssertionError("the window stayed on " + str(url))


class StartPageProbeTest(unittest.TestCase):
    def setUp(self):
        SERVICE.requests.clear()
        self.app = None

    def tearDown(self):
        if self.app is not None:
            self.app.close()

    def start(self, mode):
        SERVICE.mode = mode
        self.app = harness.App(PROGRAM_ENV)
        return self.app.driver

    def assert_one_probe(self):
        probes = SERVICE.probes()
        self.assertEqual(len(probes), 1, probes)
        self.assertEqual(probes[0]["method"], "HEAD")
        self.assertEqual(probes[0]["origin"], "zerovo://localhost")
        return probes[0]

    def test_a_readable_200_sends_the_window_to_the_service(self):
        driver = self.start("ok")
        wait_url(driver, lambda u: u.startswith(ps.ONLINE_ORIGIN), 20)
        self.assertEqual(driver.url(), SERVICE_URL)
        driver.wait_for("return document.readyState === 'complete';")
        self.assertEqual(driver.execute("return document.title;"), ps.FakeService.HOME_TITLE)
        self.assertEqual(driver.execute("return history.length;"), 1)
        self.assert_one_probe()
        # The service's origin is one the capability allows: its page has the page API, and its
        # calls are answered.
        self.assertEqual(self.app.invoke("plugin:app|name"), {"ok": "MIRELO ZEROVO"})

    def test_b_other_answers_send_the_window_to_the_offline_page(self):
        for mode in ("404", "500", "opaque"):
            with self.subTest(mode=mode):
                SERVICE.requests.clear()
                driver = self.start(mode)
                wait_url(driver, lambda u: u == OFFLINE_URL, 20)
                self.assertEqual(driver.execute("return history.length;"), 1)
                self.assert_one_probe()
                # The service's page was never asked for.
                self.assertEqual([r for r in SERVICE.requests if r["path"] == "/"], [])
                self.app.close()
                self.app = None

    def test_c_no_answer_within_8_seconds_sends_the_window_offline_for_good(self):
        SERVICE.late_seconds = 11.0
        driver = self.start("silent")
        deadline = time.monotonic() + 10
        while not SERVICE.probes() and time.monotonic() < deadline:
            time.sleep(0.05)
        probe = self.assert_one_probe()
        time.sleep(1.5)
        self.assertEqual(driver.url(), "zerovo://localhost/bootstrap.html")
        texts = driver.execute("""
            return [document.title, document.querySelector('.kicker').textContent,
                    document.querySelector('h1').textContent,
                    document.querySelector('p').textContent,
                    document.querySelector('.spinner').getAttribute('aria-hidden'),
                    getComputedStyle(document.querySelector('.spinner')).animationDuration,
                    document.querySelectorAll('[style]').length];""")
        self.assertEqual(texts, ["MIRELO ZEROVO", "// DESKTOP", "MIRELO ZEROVO",
                                 "Checking connection…", "true", "0.8s", 0])
        # The frameless window's strip with its three named buttons, at the top of the page.
        strip = driver.execute("""
            const bar = document.getElementById('titlebar').getBoundingClientRect();
            return [bar.top, bar.height, getComputedStyle(document.getElementById('titlebar'))
                        .position, Array.from(document.querySelectorAll('#titlebar button'))
                        .map((b) => b.getAttribute('aria-label'))];""")
        self.assertEqual(strip, [0, 32, "fixed", ["Minimize", "Maximize", "Close"]])
        harness.screenshot("pages-start")

        wait_url(driver, lambda u: u == OFFLINE_URL, 15)
        waited = time.monotonic() - probe["time"]
        self.assertGreaterEqual(waited, 7.5)
        self.assertLess(waited, SERVICE.late_seconds)
        # The late answer changes nothing.
        time.sleep(max(0.0, probe["time"] + SERVICE.late_seconds + 1.0 - time.monotonic()))
        self.assertEqual(driver.url(), OFFLINE_URL)
        self.assertEqual(driver.execute("return history.length;"), 1)


class OfflineRetryTest(unittest.TestCase):
    def setUp(self):
        SERVICE.requests.clear()
        SERVICE.mode = "500"
        self.app = harness.App(PROGRAM_ENV)
        wait_url(self.app.driver, lambda u: u == OFFLINE_URL, 20)
        self.app.driver.wait_for("return document.readyState === 'complete';")

    def tearDown(self):
        self.app.close()

    def test_retry_alerts_until_the_service_answers_then_hands_over(self):
        driver = self.app.driver
        for mode in ("500", "opaque"):
            with self.subTest(mode=mode):
                SERVICE.mode = mode
                driver.execute("document.getElementById('retry').click();")
                self.assertEqual(ps.alert_text(driver), "Still can’t reach MIRELO ZEROVO. "
                                                     "Local samples remain available below.")
                ps.accept_alert(driver)
                self.assertEqual(driver.execute(
                    "const b = document.getElementById('retry'); return [b.textContent, b.disabled];"),
                    ["Retry connection", False])

        # A slow answer: the button waits disabled, with no timeout of its own.
        SERVICE.mode = "silent"
        SERVICE.late_seconds = 3.0
        driver.execute("document.getElementById('retry').click();")
        self.assertEqual(driver.execute(
            "const b = document.getElementById('retry'); return [b.textContent, b.disabled];"),
            ["Checking…", True])
        wait_url(driver, lambda u: u == SERVICE_URL, 15)
        self.assertEqual(driver.execute("return history.length;"), 1)
        self.assertTrue(all(p["method"] == "HEAD" for p in SERVICE.probes()))


if __name__ == "__main__":
    unittest.main()
