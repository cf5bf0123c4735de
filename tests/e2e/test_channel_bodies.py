"""Request bodies that the page API never sends, posted straight to the command channel with
fetch: a Blob (of no type, and typed as each body the page API sends), FormData (with and without
a Blob entry), URLSearchParams, a ReadableStream, an ArrayBuffer and plain text, to a known and an
unknown command. Without the page API's key no body is read; with it (which only the page API and
these tests hold) a body of a type the page API never sends is refused from its headers alone.
Each call gets an answer, and the program goes on serving the page API afterwards."""

import harness

SEND = """
const done = arguments[arguments.length - 1];
const [kind, command, key] = arguments;
const make = {
  'blob': () => new Blob(['{"path":"x"}']),
  'json blob': () => new Blob(['{"path":"x"}'], {type: 'application/json'}),
  'bytes blob': () => new Blob([new Uint8Array(8)], {type: 'application/octet-stream'}),
  'bytes call blob': () => new Blob([new Uint8Array(8)], {type: 'application/x-zerovo-bytes-call'}),
  'bytes piece blob': () => new Blob([new Uint8Array(8)],
                                     {type: 'application/x-zerovo-bytes-piece'}),
  'blob declared as json': () => new Blob(['{"path":"x"}']),
  'form data': () => { const f = new FormData(); f.append('path', 'x'); return f; },
  'form data with a blob': () => {
    const f = new FormData(); f.append('path', new Blob(['x'])); return f;
  },
  'form data with a file': () => {
    const f = new FormData(); f.append('path', new File(['x'], 'a.wav')); return f;
  },
  'url search params': () => new URLSearchParams('path=x'),
  'readable stream': () => new ReadableStream({start(c) {
    c.enqueue(new TextEncoder().encode('{}')); c.close(); }}),
  'array buffer': () => new TextEncoder().encode('{}').buffer,
  'text': () => '{}',
};
const init = {method: 'POST', body: make[kind](), headers: {}};
if (kind === 'readable stream') {
  init.duplex = 'half';
}
if (kind === 'blob declared as json') {
  init.headers['Content-Type'] = 'application/json';
}
if (key) {
  init.headers['X-Zerovo-Call'] = key;
}
fetch('zerovo://ipc/' + command, init).then(
    async (response) => done({status: response.status, body: await response.text()}),
    (error) => done({rejected: String(error)}));
"""

TAKEN = "a command takes a body of type application/json or application/octet-stream"
WITHOUT_KEY = "commands are called through the page API (window.__ZEROVO__.core.invoke)"
# Bodies that a header cannot tell from the page API's own: reading any of them would end the
# program, so they are only ever sent without the key.
BLOBS = ("blob", "json blob", "bytes blob", "bytes call blob", "bytes piece blob",
         "blob declared as json")


class RequestBodiesTest(harness.AppTestCase):
    def test_every_body_is_answered_and_the_program_keeps_running(self):
        declared = {
            "blob": "; this request declares no type",
            "form data": ", not multipart/form-data",
            "form data with a blob": ", not multipart/form-data",
            "form data with a file": ", not multipart/form-data",
            "url search params": ", not application/x-www-form-urlencoded",
            "array buffer": "; this request declares no type",
            "text": ", not text/plain",
        }
        for command in ("get_download_folder", "no_such_command"):
            for kind in BLOBS + tuple(declared):
                with self.subTest(kind=kind, command=command, key=False):
                    answer = self.app.driver.execute_async(SEND, kind, command, None)
                    self.assertEqual(answer, {"status": 400, "body": '"%s"' % WITHOUT_KEY})
            for kind, refusal in declared.items():
                with self.subTest(kind=kind, command=command, key=True):
                    answer = self.app.driver.execute_async(SEND, kind, command, harness.CALL_KEY)
                    self.assertEqual(answer, {"status": 400, "body": '"%s%s"' % (TAKEN, refusal)})
            # WebKit refuses to upload a stream: the page's fetch rejects, nothing reaches us.
            with self.subTest(kind="readable stream", command=command):
                answer = self.app.driver.execute_async(SEND, "readable stream", command,
                                                       harness.CALL_KEY)
                self.assertIn("rejected", answer)
        # Still running, and the page API's own calls still work.
        expected = self.app.home + "/Downloads/Mirelo Zerovo"
        self.assertEqual(self.app.invoke("get_download_folder"), {"ok": expected})
        raw = self.app.driver.execute_async("""
            const done = arguments[arguments.length - 1];
            window.__ZEROVO__.core.invoke('read_local_file_for_upload', new Uint8Array([1, 2]))
              .then((v) => done({ok: v}), (e) => done({error: e}));""")
        self.assertEqual(raw, {"error": "invalid args `path` for command "
                                        "`read_local_file_for_upload`: command "
                                        "read_local_file_for_upload expected a value for key "
                                        "path but the IPC call used a bytes payload"})


if __name__ == "__main__":
    import unittest
    unittest.main()
