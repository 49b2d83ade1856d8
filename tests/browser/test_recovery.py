#!/usr/bin/env python3
"""The browser page when the emulator fails to start: the test's server
spoils the first downloads of the emulator (a WebAssembly file that does not
compile, a worker script that never answers), and drive_recovery.js follows
the page in one engine. The page must say that it is starting DOS again and
reach the prompt, or, when every boot fails, offer Restart, which works; the
clock must then be right.

    test_recovery.py --engine chromium|firefox|webkit --site build/web --snap SNAP.COM --out DIR
                     [--executable PATH] [--node PATH]
"""

import argparse
import functools
import json
import os
import sys
import threading
import urllib.parse

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import dosbox_run as dosbox  # noqa: E402
import page_site  # noqa: E402
import test_page  # noqa: E402
from judging import Checks, emptied, engine_failed, page_built, report, run_driver  # noqa: E402

DRIVER_TIMEOUT_S = 120

# What the server gives instead of a file, by the end of its path.
SPOILED = {
    ".wasm": (b"this is no WebAssembly", "application/wasm"),
    # A worker that takes every message and answers none: a boot that hangs.
    "emulator-worker.js": (b"// says nothing\n", "text/javascript"),
}

# name, {end of path: how many downloads are spoiled}, what the page must do:
# the boots it takes, and whether it gives up (and Restart boots it), with a
# word of what went wrong in its status line.
CASES = [
    ("corrupt", {".wasm": 1}, 2, False, None),
    ("silent", {"emulator-worker.js": 1}, 2, False, "did not start within"),
    ("restart", {".wasm": 3}, 4, True, None),
]


def spoiling(plan, lock):
    """A wrap for page_site.served: the first plan[end] requests for a path
    with that end get SPOILED[end], kept out of every cache."""
    def wrap(server):
        made = server.RequestHandlerClass
        base, args, keywords = ((made.func, made.args, made.keywords) if isinstance(made, functools.partial)
                                else (made, (), {}))

        class Spoiling(base):
            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                for end, left in plan.items():
                    with lock:
                        spoil = path.endswith(end) and left > 0
                        if spoil:
                            plan[end] = left - 1
                    if spoil:
                        body, kind = SPOILED[end]
                        self.send_response(200)
                        self.send_header("Content-Type", kind)
                        self.send_header("Content-Length", str(len(body)))
                        self.send_header("Cache-Control", "no-store")
                        self.end_headers()
                        self.wfile.write(body)
                        return
                super().do_GET()

        server.RequestHandlerClass = functools.partial(Spoiling, *args, **keywords)
    return wrap


def run_case(args, name, plan):
    out = emptied(os.path.join(args.out, name))
    with page_site.served(args.site, args.engine, spoiling(dict(plan), threading.Lock())) as (base, _, proxy, env):
        command = [args.node, os.path.join(HERE, "drive_recovery.js"), args.engine, base, args.snap, out,
                   args.executable] + ([proxy] if proxy else [])
        return (out,) + run_driver(command, env, DRIVER_TIMEOUT_S)


def judge_case(checks, name, out, boots, gives_up, cause):
    seen_file = os.path.join(out, "seen.json")
    if not checks.expect(os.path.exists(seen_file), "%s: the driver wrote no seen.json" % name):
        return
    with open(seen_file) as f:
        record = json.load(f)
    seen = [entry for entry in record["seen"] if "state" in entry]
    said = "; ".join("%s: %s" % (entry["state"], entry["status"]) for entry in seen)
    # A boot that fails is followed by another, and the status line says
    # so; boots that fail at once may all have failed between two looks.
    recovering = [entry for entry in seen if entry["state"] == "recovering"]
    checks.expect(gives_up or any("Starting it again" in entry["status"] for entry in recovering),
                  "%s: the page never said it was starting DOS again (it said: %s)" % (name, said))
    if cause is not None:
        checks.expect(any(cause in entry["status"] for entry in recovering),
                      "%s: no status line said %r (it said: %s)" % (name, cause, said))
    failed = [entry for entry in seen if entry["state"] == "failed"]
    if gives_up:
        checks.expect(any(entry["restartShown"] and "Restart" in entry["status"] for entry in failed),
                      "%s: the page did not give up with Restart shown (it said: %s)" % (name, said))
        checks.expect(any(entry.get("pressed") == "restart" for entry in record["seen"]),
                      "%s: Restart was never pressed" % name)
    else:
        checks.expect(not failed and not any(entry["restartShown"] for entry in seen),
                      "%s: the page gave up (it said: %s)" % (name, said))
    last = seen[-1] if seen else {}
    checks.expect(last.get("state") == "running" and not last.get("restartShown"),
                  "%s: DOS is not running in the end (it said: %s)" % (name, said))
    checks.expect(last.get("boots") == boots, "%s: %s boots, not %d" % (name, last.get("boots"), boots))
    for line in record["problems"]:
        # The emulator's errors go to the console, as they should.
        checks.expect(not line.startswith("page error:"), "%s: the page reported %s" % (name, line))
    snap_file = os.path.join(out, "S1.BIN")
    if checks.expect(os.path.exists(snap_file), "%s: no screen read at the prompt" % name):
        snap = dosbox.Snapshot.load(snap_file)
        test_page.judge_start_screen(checks, snap)
        test_page.clock_seconds(checks, snap)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    args = page_site.engine_arguments(parser)
    test_name = "browser.%s.recovery" % args.engine
    if not page_built(args.site, test_name):
        return 1

    checks = Checks()
    for name, plan, boots, gives_up, cause in CASES:
        try:
            out, status, output = run_case(args, name, plan)
        except RuntimeError as e:
            print("%s: FAILED: %s" % (test_name, str(e).splitlines()[0]))
            return 1
        if engine_failed(test_name, status, output):
            return 1
        print("--- %s\n%s" % (name, output.rstrip()) if output.strip() else "--- %s" % name)
        checks.expect(status == 0, "%s: the browser driver ended with %s" % (name, status))
        judge_case(checks, name, out, boots, gives_up, cause)

    return report(test_name, checks.failures, checks.shown)


if __name__ == "__main__":
    sys.exit(main())
