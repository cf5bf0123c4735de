"""Memory attacks on the command channel, in the real window under Xvfb, run on demand (not part
of the test run):

    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEROVO_TEST_BUILD=ON
    cmake --build build-test
    scripts/run-e2e.sh build-test/src/mirelo-zerovo bench/e2e_memory_attack_bench.py

Each attack is page script that posts bodies of its own to the channel with the call key (which a
page never learns: these are the forms a page could once make the page API send, or post itself
with a stolen key). For each it prints the program's own resident size at its peak during the
attack (VmHWM, reset just before) and once the attack's requests are answered, against the
size when idle just before, and what the attack's requests were answered. The goal: within
300 MB of idle. Held bytes that the channel keeps by design (unfinished transfers and unfetched
answers, up to its ceiling) are dropped a minute after their last use; with
ZEROVO_BENCH_SWEEP=1 the bench also waits for that and prints the size after it.

Environment: ZEROVO_BENCH_SKIP (names of attacks, comma separated), ZEROVO_BENCH_SWEEP."""

import collections
import os
import time
import unittest

import harness

MIB = 1024 * 1024
PIECE = 8 * MIB
SKIP = os.environ.get("ZEROVO_BENCH_SKIP", "").split(",")
SWEEP = os.environ.get("ZEROVO_BENCH_SWEEP") == "1"
GOAL_MB = 300

# Sends `count` requests at once: [command, content type, transfer header or null, body kind,
# body size, preamble text length]; answers {answers: {text: count}} once all are answered.
ATTACK = """
const done = arguments[arguments.length - 1];
const [count, command, type, transfer, kind, size, claimed, key] = arguments;
const shared = kind === 'bytes call' ? (() => {
  const text = new TextEncoder().encode(JSON.stringify({filename: 'attack.exe'}));
  const body = new Uint8Array(8 + text.length + size);
  new DataView(body.buffer).setUint32(0, text.length, true);
  new DataView(body.buffer).setUint32(4, size, true);
  body.set(text, 8);
  return body;
})() : kind === 'forged preamble' ? (() => {
  const body = new Uint8Array(8 + size);
  new DataView(body.buffer).setUint32(0, claimed, true);
  return body;
})() : kind === 'json' ? null : new Uint8Array(size);
const requests = [];
for (let n = 0; n < count; n++) {
  const headers = {'Content-Type': type, 'X-Zerovo-Call': key,
                   Accept: 'application/x-zerovo-bytes-answer, application/json'};
  if (transfer) headers['X-Zerovo-Transfer'] = transfer.replace('ID', 'attack' + n);
  const body = kind === 'json' ? JSON.stringify({path: size}) : shared;
  requests.push(fetch('zerovo://ipc/' + command, {method: 'POST', headers, body}).then(
      async (r) => r.ok && r.headers.get('X-Zerovo-Transfer') ? 'kept for pieces' :
                   (await r.text()).slice(0, 100),
      (e) => 'rejected: ' + String(e)));
}
Promise.all(requests).then((texts) => {
  const answers = {};
  for (const t of texts) answers[t] = (answers[t] || 0) + 1;
  done({answers});
});
"""

Attack = collections.namedtuple("Attack", "name count command type transfer kind size claimed")
CALL = "application/x-zerovo-bytes-call"
PIECE_TYPE = "application/x-zerovo-bytes-piece"
ATTACKS = [
    Attack("forged preamble: 3 calls of 3 bytes claiming 1.2 GB of text", 3,
           "write_download_file", CALL, None, "forged preamble", 3, 1200 * 1000 * 1000),
    Attack("a 1-byte piece claiming a 2 GiB total", 1, "write_download_file", PIECE_TYPE,
           "put ID %d %d" % (2 << 30, (2 << 30) - PIECE), "zeros", 1, 0),
    Attack("a piece at the end of a 500 MiB transfer", 1, "write_download_file", PIECE_TYPE,
           "put ID %d %d" % (500 * MIB, 496 * MIB), "zeros", 4 * MIB, 0),
    Attack("a 600 MiB call: its first piece", 1, "write_download_file", PIECE_TYPE,
           "put ID %d 0" % (600 * MIB), "zeros", PIECE, 0),
    Attack("300 calls of 8 MiB at once", 300, "write_download_file", CALL, None, "bytes call",
           PIECE, 0),
    Attack("200 transfers abandoned after a piece of 8 MiB", 200, "write_download_file",
           PIECE_TYPE, "put ID %d 0" % (100 * MIB), "zeros", PIECE, 0),
    Attack("20 answers of 100 MiB never fetched", 20, "read_local_file_for_upload",
           "application/json", None, "json", "MUSIC", 0),
]


def put_music(home):
    music = os.path.join(home, "Music")
    os.makedirs(music)
    block = os.urandom(MIB)
    with open(os.path.join(music, "attack.wav"), "wb") as out:
        for _ in range(100):
            out.write(block)


class MemoryAttackBench(unittest.TestCase):
    def test_attacks(self):
        with open("/proc/loadavg") as loadavg:
            print("\nload before: %s" % " ".join(loadavg.read().split()[:3]))
        print("%-52s %10s %10s %10s  %s" % ("attack", "idle MB", "peak +MB", "after +MB",
                                             "answers"))
        for attack in ATTACKS:
            if attack.name in SKIP:
                continue
            # A fresh program for each attack: what one leaves held does not weigh on the next.
            app = harness.App(env_extra=harness.BENCH_ENV, prepare_home=put_music)
            try:
                app.wait_for_page()
                self.run_attack(app, attack)
            finally:
                app.close()

    def run_attack(self, app, attack):
        pid = harness.program_pid(app.driver)
        time.sleep(2)
        idle = harness.memory_kib(pid, "VmRSS") / 1024
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
        size = attack.size
        if size == "MUSIC":
            size = os.path.join(app.home, "Music", "attack.wav")
        app.driver.command("POST", "/timeouts", {"script": 600000})
        try:
            answer = app.driver.command(
                "POST", "/execute/async",
                {"script": ATTACK, "args": [attack.count, attack.command, attack.type,
                                            attack.transfer, attack.kind, size, attack.claimed,
                                            harness.CALL_KEY]}, timeout=630)
        except Exception as error:  # the program may have ended
            answer = {"answers": {"failed: %s" % str(error)[:80]: 1}}
        alive = os.path.exists("/proc/%d" % pid)
        peak = harness.memory_kib(pid, "VmHWM") / 1024 - idle if alive else float("nan")
        after = harness.memory_kib(pid, "VmRSS") / 1024 - idle if alive else float("nan")
        answers = "; ".join("%d x %s" % (n, text) for text, n in answer["answers"].items())
        print("%-52s %10.0f %10.0f %10.0f  %s%s" % (
            attack.name[:52], idle, peak, after, answers,
            "" if alive else "  (the program ended)"), flush=True)
        if alive and SWEEP:
            time.sleep(75)
            print("%-52s %10s %10s %10.0f  (after the sweep)" % (
                "", "", "", harness.memory_kib(pid, "VmRSS") / 1024 - idle), flush=True)
        if alive:
            still = app.invoke("get_download_folder")
            print("%-52s %s" % ("", "a normal call afterwards: " +
                                ("answered" if "ok" in still else str(still))), flush=True)


if __name__ == "__main__":
    unittest.main()
