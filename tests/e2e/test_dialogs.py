"""The pages' alert() and confirm() as the program's own GTK dialogs: titled "MIRELO ZEROVO",
modal to the window, in the dark theme variant. (The pages' own alerts are checked through the
same dialogs in test_pages_offline.py and test_pages_online.py; the settings-recovery notice in
test_shell.py.)"""

import unittest

import harness


class PageDialogsTest(harness.AppTestCase):
    def setUp(self):
        self.app.driver.wait_for("return document.readyState === 'complete';")

    def check_window(self, window):
        self.assertIn('"MIRELO ZEROVO"', harness.x_property(window, "_NET_WM_NAME"))
        self.assertIn("_NET_WM_STATE_MODAL", harness.x_property(window, "_NET_WM_STATE"))
        main = harness.x_window()
        self.assertIsNotNone(main)
        self.assertIn("window id # %s" % main.lower(),
                      harness.x_property(window, "WM_TRANSIENT_FOR").lower())
        self.assertIn('"dark"', harness.x_property(window, "_GTK_THEME_VARIANT"))

    def test_alert_is_the_programs_own_dialog(self):
        driver = self.app.driver
        driver.execute("""window.__alerted = false;
            setTimeout(() => { alert('Still offline. Check your network and try again.');
                               window.__alerted = true; }, 0);""")
        window, shown = harness.next_dialog(self.app.home)
        self.assertEqual(shown, {"kind": "alert", "title": "MIRELO ZEROVO",
                                 "message": "Still offline. Check your network and try again.",
                                 "detail": ""})
        self.check_window(window)
        harness.screenshot("dialog-alert")
        harness.answer_dialog(window)
        self.assertIs(driver.execute("return window.__alerted;"), True)

    def test_confirm_answers_ok_and_cancel(self):
        driver = self.app.driver
        for key, expected in (("Return", True), ("Escape", False)):
            with self.subTest(key=key):
                driver.execute("""window.__answer = 'none';
                    setTimeout(() => { window.__answer = confirm('Replace the sample?'); }, 0);""")
                window, shown = harness.next_dialog(self.app.home)
                self.assertEqual((shown["kind"], shown["title"], shown["message"]),
                                 ("confirm", "MIRELO ZEROVO", "Replace the sample?"))
                self.check_window(window)
                if expected:
                    harness.screenshot("dialog-confirm")
                harness.answer_dialog(window, key)
                self.assertIs(driver.execute("return window.__answer;"), expected)


if __name__ == "__main__":
    unittest.main()
