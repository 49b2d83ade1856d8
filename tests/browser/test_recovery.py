#!/usr/bin/env python3
"""The browser page when the emulator fails to start: the test's server
spoils the first downloads of the emulator (a WebAssembly file that does not
compile or whose download breaks off, a worker script that never answers),
and drive_recovery.js follows the page in one engine. The page must say that
it is starting DOS again and reach the prompt; the clock must then be right.
(When every boot fails, the page offers Restart: test_keys.py's restart.) A server that
gives the WebAssembly file another type than its own must not stop the boot.
Each way of spoiling it is a case of its own, browser.ENGINE.recovery.NAME
(CASES below), which leaves what it saw in DIR/ENGINE-recovery/NAME.

    test_recovery.py --list
    test_recovery.py --site build/web --snap SNAP.COM --out DIR [--executable PATH] [--node PATH] CASE
"""

import functools
import json
import os
import socket
import struct
import sys
import threading
import urllib.parse

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
from tools.dosbox import snapshot  # noqa: E402
from tests.browser import page_site  # noqa: E402
from tests.browser import test_page  # noqa: E402
from tests.browser import judging  # noqa: E402

DRIVER_TIMEOUT_S = 120


def send_spoiled(handler, body, kind, length=None):
    """A response kept out of every cache; a length larger than the body's
    makes it a download that breaks off."""
    handler.send_response(200)
    handler.send_header("Content-Type", kind)
    handler.send_header("Content-Length", str(len(body) if length is None else length))
    handler.send_header("Cache-Control", "no-store")
    handler.end_headers()
    handler.wfile.write(body)
    if length is not None:
        handler.wfile.flush()
        # Reset, not closed: no engine takes what came as the whole file.
        handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        handler.connection.close()


def broken_off(handler, file):
    with open(file, "rb") as f:
        data = f.read()
    send_spoiled(handler, data[:len(data) // 2], "application/wasm", len(data))


# What the server gives instead of a file, by name: the end of the path it
# spoils, and handler(request handler, the file in the site) sending what
# it gives; None serves the file itself with another type than its own.
SPOILED = {
    "corrupt wasm": (".wasm", lambda handler, file: send_spoiled(handler, b"this is no WebAssembly",
                                                                 "application/wasm")),
    "broken-off wasm": (".wasm", broken_off),
    "untyped wasm": (".wasm", None),
    # A worker that takes every message and answers none: a boot that hangs.
    "silent worker": ("emulator-worker.js", lambda handler, file: send_spoiled(handler, b"// says nothing\n",
                                                                               "text/javascript")),
}
EVERY = float("inf")

# name: {spoiled: how many downloads}, what the page must do: the boots it
# takes, with a word of what went wrong in its status line.
CASES = {
    "corrupt": ({"corrupt wasm": 1}, 2, None),
    "broken-off": ({"broken-off wasm": 1}, 2, None),
    "untyped": ({"untyped wasm": EVERY}, 1, None),
    "silent": ({"silent worker": 1}, 2, "did not start within"),
}


def spoiling(plan, lock, site):
    """A wrap for page_site.served: the first plan[name] requests for a
    path with that SPOILED end get what SPOILED says."""
    def wrap(server):
        made = server.RequestHandlerClass
        base, args, keywords = ((made.func, made.args, made.keywords) if isinstance(made, functools.partial)
                                else (made, (), {}))

        class Spoiling(base):
            retyped = False

            def send_header(self, keyword, value):
                if self.retyped and keyword.lower() == "content-type":
                    value = "application/octet-stream"
                super().send_header(keyword, value)

            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                for name, left in plan.items():
                    end, send = SPOILED[name]
                    with lock:
                        spoil = path.endswith(end) and left > 0
                        if spoil:
                            plan[name] = left - 1
                    if spoil and send is None:
                        self.retyped = True
                    elif spoil:
                        send(self, os.path.join(site, path.lstrip("/")))
                        return
                super().do_GET()

        server.RequestHandlerClass = functools.partial(Spoiling, *args, **keywords)
    return wrap


def judge_case(checks, out, boots, cause):
    seen_file = os.path.join(out, "seen.json")
    if not checks.expect(os.path.exists(seen_file), "the driver wrote no seen.json"):
        return
    with open(seen_file) as f:
        record = json.load(f)
    seen = [entry for entry in record["seen"] if "state" in entry]
    said = "; ".join("%s: %s" % (entry["state"], entry["status"]) for entry in seen)
    # A boot that fails is followed by another, and the status line says
    # so; boots that fail at once may all have failed between two looks.
    recovering = [entry for entry in seen if entry["state"] == "recovering"]
    if boots == 1:
        checks.expect(not recovering, "the page started DOS again (it said: %s)" % said)
    checks.expect(boots == 1 or any("Starting it again" in entry["status"] for entry in recovering),
                  "the page never said it was starting DOS again (it said: %s)" % said)
    if cause is not None:
        checks.expect(any(cause in entry["status"] for entry in recovering),
                      "no status line said %r (it said: %s)" % (cause, said))
    failed = [entry for entry in seen if entry["state"] == "failed"]
    checks.expect(not failed and not any(entry["restartShown"] for entry in seen),
                  "the page gave up (it said: %s)" % said)
    last = seen[-1] if seen else {}
    checks.expect(last.get("state") == "running" and not last.get("restartShown"),
                  "DOS is not running in the end (it said: %s)" % said)
    checks.expect(last.get("boots") == boots, "%s boots, not %d" % (last.get("boots"), boots))
    for line in record["problems"]:
        # The emulator's errors go to the console, as they should.
        checks.expect(not line.startswith("page error:"), "the page reported %s" % line)
    snap_file = os.path.join(out, "S1.BIN")
    if checks.expect(os.path.exists(snap_file), "no screen read at the prompt"):
        snap = snapshot.Snapshot.load(snap_file)
        test_page.judge_start_screen(checks, snap)
        test_page.clock_seconds(checks, snap)


class RecoveryCase(judging.BrowserCase):
    def run_case(self, name):
        plan, boots, cause = CASES[name]
        out = self.out(self.engine + "-recovery", name)
        with page_site.served(self.options.site, self.engine,
                              spoiling(dict(plan), threading.Lock(), self.options.site)) as (base, _, proxy, env):
            status = self.drive([self.options.node, os.path.join(HERE, "drive_recovery.js"), self.engine, base,
                                 self.options.snap, out, self.executable] + ([proxy] if proxy else []),
                                env, DRIVER_TIMEOUT_S)
        self.expect(status == 0, "the browser driver ended with %s" % status)
        judge_case(self, out, boots, cause)


judging.per_engine(RecoveryCase, globals(), prefix=".recovery", names=lambda engine: CASES)


if __name__ == "__main__":
    sys.exit(judging.main(sys.modules[__name__]))
