"""The plugins in the real window: the folder picker of pick_download_folder (a GTK file chooser
typed into with xdotool), the opener and its link-click script, the settings-store commands with
their change event, and the exit code of the process plugin."""

import json
import os
import stat
import subprocess
import tempfile
import time
import unittest

import harness

PICK_TITLE = "Choose download folder for Mirelo samples"

START_CALL = """
const [cmd, args, slot] = arguments;
window[slot] = undefined;
window.__ZEROVO__.core.invoke(cmd, args === null ? undefined : args).then(
    (value) => { window[slot] = {ok: value}; }, (error) => { window[slot] = {error: error}; });
return true;
"""


def xdotool(*args, timeout=15):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)


def find_window(name, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = xdotool("search", "--onlyvisible", "--name", "^%s$" % name).stdout.split()
        if found:
            return found[-1]
        time.sleep(0.2)
    return None


def settings(home):
    path = os.path.join(home, ".local", "share", "com.mirelotavrin.zerovo", "mirelo-settings.json")
    with open(path, encoding="utf-8") as file:
        return json.load(file)


class PluginTestCase(harness.AppTestCase):
    pass


class FolderPickerTest(PluginTestCase):
    """pick_download_folder with the real dialog. Tests run in name order and build on the
    settings that the earlier ones left."""

    def start_pick(self):
        self.app.driver.execute(START_CALL, "pick_download_folder", None, "__pick")
        dialog = find_window(PICK_TITLE)
        self.assertIsNotNone(dialog, "the folder picker did not open")
        xdotool("windowactivate", "--sync", dialog)
        time.sleep(0.5)
        return dialog

    def answer(self):
        return self.app.driver.wait_for("return window.__pick;", 20)

    def choose(self, folder):
        dialog = self.start_pick()
        xdotool("key", "--clearmodifiers", "ctrl+l")
        time.sleep(0.3)
        xdotool("type", "--delay", "20", folder)
        time.sleep(0.3)
        xdotool("key", "Return")
        return dialog

    def test_a_cancel_answers_null_and_stores_the_default(self):
        dialog = self.start_pick()
        harness.screenshot("plugins-folder-picker")
        # The dialog holds a worker, not the event loop: other calls are answered meanwhile.
        default = os.path.join(self.app.home, "Downloads", "Mirelo Zerovo")
        self.assertEqual(self.app.invoke("get_download_folder"), {"ok": default})
        xdotool("windowactivate", "--sync", dialog)
        time.sleep(0.3)
        xdotool("key", "Escape")
        self.assertEqual(self.answer(), {"ok": None})
        self.assertEqual(settings(self.app.home)["download_folder"], default)

    def test_b_a_chosen_folder_is_answered_stored_and_used(self):
        folder = os.path.join(self.app.home, "Chosen Samples")
        os.makedirs(folder)
        self.choose(folder)
        self.assertEqual(self.answer(), {"ok": folder})
        self.assertEqual(settings(self.app.home)["download_folder"], folder)
        self.assertEqual(self.app.invoke("get_download_folder"), {"ok": folder})

    def test_c_the_dialog_opens_at_the_stored_folder_when_it_exists(self):
        # The stored folder (from the test before) exists and is empty: accepting the dialog
        # without choosing anything selects the folder it opened at.
        folder = os.path.join(self.app.home, "Chosen Samples")
        self.assertEqual(self.app.invoke("get_download_folder"), {"ok": folder})
        self.start_pick()
        xdotool("key", "Return")
        self.assertEqual(self.answer(), {"ok": folder})

    def test_d_without_the_stored_folder_the_dialog_opens_elsewhere(self):
        folder = os.path.join(self.app.home, "Chosen Samples")
        os.rmdir(folder)
        elsewhere = os.path.join(self.app.home, "Elsewhere")
        os.makedirs(elsewhere)
        self.start_pick()
        xdotool("key", "Return")  # accept wherever the dialog opened
        answer = self.answer()
        self.assertNotEqual(answer, {"ok": folder})
        # Choosing still works as usual.
        self.choose(elsewhere)
        self.assertEqual(self.answer(), {"ok": elsewhere})
        self.assertEqual(self.app.invoke("get_download_folder"), {"ok": elsewhere})


class DialogTest(PluginTestCase):
    """The dialog plugin's page commands with the real GTK dialogs."""

    def call_with_dialog(self, cmd, args, title, *keys, typed=None):
        self.app.driver.execute(START_CALL, cmd, args, "__dialog")
        dialog = find_window(title)
        self.assertIsNotNone(dialog, "no dialog titled " + title)
        xdotool("windowactivate", "--sync", dialog)
        time.sleep(0.5)
        if typed is not None:
            xdotool("key", "--clearmodifiers", "ctrl+l")
            time.sleep(0.3)
            xdotool("type", "--delay", "20", typed)
            time.sleep(0.3)
        for key in keys:
            xdotool("key", key)
        return self.app.driver.wait_for("return window.__dialog;", 20)

    def test_message_answers_whether_the_user_confirmed(self):
        args = {"message": "Delete the sample?", "title": "Samples", "kind": "warning",
                "buttons": "YesNo"}
        self.assertEqual(self.call_with_dialog("plugin:dialog|message", args, "Samples", "Return"),
                         {"ok": True})
        self.assertEqual(self.call_with_dialog("plugin:dialog|message", args, "Samples", "Escape"),
                         {"ok": False})

    def test_open_answers_the_chosen_files(self):
        folder = os.path.join(self.app.home, "Pick Here")
        os.makedirs(folder)
        sample = os.path.join(folder, "kick.wav")
        with open(sample, "wb") as file:
            file.write(b"RIFF")
        args = {"options": {"title": "Pick samples", "defaultPath": folder, "multiple": True,
                            "filters": [{"name": "Audio", "extensions": ["wav"]}]}}
        self.assertEqual(self.call_with_dialog("plugin:dialog|open", args, "Pick samples",
                                               "Return", typed=sample),
                         {"ok": [sample]})
        self.assertEqual(self.call_with_dialog("plugin:dialog|open", args, "Pick samples",
                                               "Escape"),
                         {"ok": None})

    def test_save_answers_the_named_file(self):
        target = os.path.join(self.app.home, "list.json")
        args = {"options": {"title": "Save the list", "defaultPath": target}}
        self.assertEqual(self.call_with_dialog("plugin:dialog|save", args, "Save the list",
                                               "Return"),
                         {"ok": target})
        self.assertFalse(os.path.exists(target), "the dialog only names the file")


class OpenerTest(PluginTestCase):
    """The opener with the user's programs replaced by a recorder file (a test-build seam)."""

    log = os.path.join(tempfile.mkdtemp(prefix="zerovo-opener-"), "opened.jsonl")
    env_extra = {"ZEROVO_TEST_OPENER_LOG": log}

    def recorded(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as file:
            return [json.loads(line) for line in file if line.strip()]

    def test_open_url_inside_and_outside_the_scope(self):
        cases = [
            ("https://example.com/a?b=c", None, {"ok": None}),
            ("mailto:someone@example.com", None, {"ok": None}),
            ("tel:+4912345", None, {"ok": None}),
            ("http://example.com/x", "firefox", {"ok": None}),
            ("file:///etc/passwd", None, {"error": "Not allowed to open url file:///etc/passwd"}),
            ("ftp://example.com/f", None, {"error": "Not allowed to open url ftp://example.com/f"}),
            ("javascript:alert(1)", "sh",
             {"error": "Not allowed to open url javascript:alert(1) with sh"}),
        ]
        before = len(self.recorded())
        for url, program, expected in cases:
            args = {"url": url} if program is None else {"url": url, "with": program}
            self.assertEqual(self.app.invoke("plugin:opener|open_url", args), expected, url)
        opened = self.recorded()[before:]
        self.assertEqual(opened, [
            {"open_url": "https://example.com/a?b=c", "with": None},
            {"open_url": "mailto:someone@example.com", "with": None},
            {"open_url": "tel:+4912345", "with": None},
            {"open_url": "http://example.com/x", "with": "firefox"},
        ])

    def test_reveal_item_in_dir(self):
        item = os.path.join(self.app.home, "kick.wav")
        with open(item, "wb") as file:
            file.write(b"RIFF")
        before = len(self.recorded())
        self.assertEqual(self.app.invoke("plugin:opener|reveal_item_in_dir", {"path": item}),
                         {"ok": None})
        missing = self.app.invoke("plugin:opener|reveal_item_in_dir",
                                  {"path": item + ".gone"})
        self.assertEqual(missing, {"error": "No such file or directory (os error 2)"})
        self.assertEqual(self.recorded()[before:], [{"reveal_item": item}])

    def test_link_clicks_go_to_the_opener(self):
        # Links are added to the page; a late listener stops every click the opener leaves
        # alone, so the window itself never follows one.
        self.app.driver.execute("""
            window.__clicks = [];
            const add = (id, href, target) => {
              const a = document.createElement('a');
              a.id = id; a.href = href; a.textContent = id;
              if (target) a.target = target;
              document.body.appendChild(a);
              return a;
            };
            add('blank', 'https://example.com/blank', '_blank');
            add('plain', 'https://example.com/plain');
            add('ftp', 'ftp://example.com/blank', '_blank');
            add('handled', 'https://example.com/handled', '_blank')
                .addEventListener('click', (e) => e.preventDefault());
            window.addEventListener('click', (e) => {
              window.__clicks.push([e.target.id, e.defaultPrevented]);
              e.preventDefault();
            });
            return true;""")
        before = len(self.recorded())
        self.app.driver.execute("""
            const click = (id, init) => document.getElementById(id).dispatchEvent(
                new MouseEvent('click', Object.assign({bubbles: true, cancelable: true,
                                                       button: 0}, init)));
            click('blank', {});
            click('plain', {});
            click('plain', {ctrlKey: true});
            click('plain', {shiftKey: true});
            click('blank', {altKey: true});
            click('blank', {metaKey: true});
            click('blank', {button: 1});
            click('ftp', {});
            click('handled', {});
            return true;""")
        time.sleep(1)
        # The opener's calls run side by side, so their records come in any order.
        urls = sorted(entry["open_url"] for entry in self.recorded()[before:])
        self.assertEqual(urls, ["https://example.com/blank", "https://example.com/plain",
                                "https://example.com/plain"])
        clicks = self.app.driver.execute("return window.__clicks;")
        self.assertEqual(clicks, [["blank", True], ["plain", False], ["plain", True],
                                  ["plain", True], ["blank", False], ["blank", False],
                                  ["blank", False], ["ftp", False], ["handled", True]])


class StoreTest(PluginTestCase):
    def test_store_commands_and_change_events_from_a_page(self):
        answer = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const api = window.__ZEROVO__;
            const events = [];
            (async () => {
              const stop = await api.event.listen('store://change', (m) => events.push(m.payload));
              const rid = await api.store.load({path: 'page-store.json', defaults: {theme: 'dark'}});
              await api.store.set({rid, key: 'volume', value: 0.25});
              const got = await api.store.get({rid, key: 'volume'});
              const entries = await api.store.entries({rid});
              await api.store.save({rid});
              await api.store.delete({rid, key: 'theme'});
              const length = await api.store.length({rid});
              const again = await api.store.getStore({path: 'page-store.json'});
              await new Promise((r) => setTimeout(r, 300));
              await stop();
              return {rid, got, entries, length, again, events};
            })().then(done, (e) => done({error: e}));""")
        self.assertNotIn("error", answer)
        rid = answer["rid"]
        self.assertEqual(answer["got"], 0.25)
        self.assertEqual(answer["entries"], [["theme", "dark"], ["volume", 0.25]])
        self.assertEqual(answer["length"], 1)
        self.assertEqual(answer["again"], rid)
        self.assertIn({"path": "page-store.json", "resourceId": rid, "key": "volume",
                       "value": 0.25, "exists": True}, answer["events"])
        self.assertIn({"path": "page-store.json", "resourceId": rid, "key": "theme",
                       "value": None, "exists": False}, answer["events"])
        saved = os.path.join(self.app.home, ".local", "share", "com.mirelotavrin.zerovo",
                             "page-store.json")
        with open(saved, encoding="utf-8") as file:
            self.assertEqual(json.load(file), {"theme": "dark", "volume": 0.25})

    def test_values_nested_too_deeply_are_refused_and_the_program_keeps_running(self):
        # Before the nesting bound, writing such a value overflowed the main thread's stack.
        answer = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            const api = window.__ZEROVO__;
            const deep = '['.repeat(100000) + ']'.repeat(100000);
            const send = async (cmd, head) => {
              const response = await fetch('zerovo://ipc/' + encodeURIComponent(cmd), {
                method: 'POST',
                headers: {'Content-Type': 'application/json', 'X-Zerovo-Call': arguments[0]},
                body: head + deep + '}'});
              return [response.ok, await response.json()];
            };
            (async () => {
              const rid = await api.store.load({path: 'deep-store.json'});
              const head = '{"rid":' + rid + ',"key":"k","value":';
              const set = await send('plugin:store|set', head);
              const load = await send('plugin:store|load',
                                      '{"path":"deep-store.json","defaults":{"k":');
              const emit = await send('plugin:event|emit', '{"event":"e2e-deep","payload":');
              const emitTo = await send('plugin:event|emit_to',
                                        '{"target":"main","event":"e2e-deep","payload":');
              await api.store.save({rid});
              const length = await api.store.length({rid});
              return {rid, set, load, emit, emitTo, length, headLength: head.length};
            })().then(done, (e) => done({error: String(e)}));""", harness.CALL_KEY)
        self.assertNotIn("error", answer)
        column = answer["headLength"] + 128
        self.assertEqual(answer["set"],
                         [False, "invalid args `value` for command `plugin:store|set`: recursion "
                                 "limit exceeded at line 1 column %d" % column])
        self.assertFalse(answer["load"][0])
        self.assertRegex(answer["load"][1], r"^invalid args `defaults` for command "
                         r"`plugin:store\|load`: recursion limit exceeded at line 1 column \d+$")
        for key, command in (("emit", "emit"), ("emitTo", "emit_to")):
            self.assertFalse(answer[key][0], key)
            self.assertRegex(answer[key][1], r"^invalid args `payload` for command `%s`: "
                             r"recursion limit exceeded at line 1 column \d+$" % command)
        self.assertEqual(answer["length"], 0)
        # The program is still there to answer.
        self.assertEqual(self.app.invoke("plugin:store|length", {"rid": answer["rid"]}), {"ok": 0})

    def test_store_files_outside_the_data_folder_are_refused(self):
        refusal = ("store file names must be relative and stay inside the application data "
                   "folder")
        for path in ["/tmp/outside.json", "../outside.json", "a/../../outside.json"]:
            self.assertEqual(self.app.invoke("plugin:store|load", {"path": path}),
                             {"error": refusal}, path)
        self.assertFalse(os.path.exists(os.path.join(self.app.home, ".local", "share",
                                                     "outside.json")))


class ProcessExitTest(unittest.TestCase):
    def test_the_exit_code_a_page_asks_for_is_the_process_status(self):
        # WebDriver starts the program itself, so a small wrapper in its place keeps the
        # program's status for the test.
        work = tempfile.mkdtemp(prefix="zerovo-exit-")
        status_file = os.path.join(work, "status")
        wrapper = os.path.join(work, "program")
        with open(wrapper, "w", encoding="utf-8") as file:
            file.write('#!/bin/sh\n"%s" "$@"\necho $? > "%s.part"\nmv "%s.part" "%s"\n'
                       % (harness.binary(), status_file, status_file, status_file))
        os.chmod(wrapper, stat.S_IRWXU)
        real = os.environ["ZEROVO_BINARY"]
        os.environ["ZEROVO_BINARY"] = wrapper
        try:
            app = harness.App()
        finally:
            os.environ["ZEROVO_BINARY"] = real
        try:
            # Called after the script has returned, since the process ends inside the call; asked
            # again until the program has ended.
            app.wait_for_page()
            deadline = time.monotonic() + 30
            while not os.path.exists(status_file) and time.monotonic() < deadline:
                try:
                    app.wait_for_page()
                    app.driver.execute("""
                        setTimeout(() => window.__ZEROVO__.core.invoke('plugin:process|exit',
                                                                       {code: 42}), 100);
                        return true;""")
                except (harness.WebDriverError, AssertionError, OSError):
                    pass
                for _ in range(30):
                    if os.path.exists(status_file):
                        break
                    time.sleep(0.1)
            with open(status_file, encoding="utf-8") as file:
                self.assertEqual(file.read().strip(), "42")
        finally:
            app.close()


if __name__ == "__main__":
    unittest.main()
