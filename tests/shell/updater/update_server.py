"""A loopback HTTP server for the updater's tests. It serves the files of ROOT and prints its
port on the first line of its output. For a path P, a file P.status holding a number makes the
server answer that status (with an empty body), and a file P.redirect holding a URL makes it
answer 302 with that location, a file P.trickle holding a number N makes it send P's
bytes at N bytes per second, and a file P.endless makes it send zeros without end (and without a
length) until the client goes.

usage: update_server.py ROOT
"""

import http.server
import os
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        local = self.translate_path(self.path)
        if os.path.exists(local + ".status"):
            with open(local + ".status") as file:
                self.send_response(int(file.read().strip()))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.exists(local + ".redirect"):
            with open(local + ".redirect") as file:
                location = file.read().strip()
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.exists(local + ".endless"):
            self.send_response(200)
            self.end_headers()
            block = bytes(64 * 1024)
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                pass  # the client gave up
            return
        if os.path.exists(local + ".trickle"):
            with open(local + ".trickle") as file:
                rate = int(file.read().strip())
            with open(local, "rb") as file:
                data = file.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                for start in range(0, len(data), rate):
                    self.wfile.write(data[start:start + rate])
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass  # the client gave up
            return
        super().do_GET()


def main():
    root = sys.argv[1]
    handler = lambda *args, **kwargs: Handler(*args, directory=root, **kwargs)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
