#!/usr/bin/env python3
"""The browser page after a sleep: drive_freeze.js freezes it in Chromium for
a while once DOS runs, as browsers freeze a hidden tab, shows it again and
has SNAP.COM take the screen. The clock there must show the time of day
within 2 s, taken no later than 5 s after the page woke; a page that booted
DOS again for it must say why in its status line.

    test_freeze.py --site build/web --snap SNAP.COM --out DIR [--executable PATH] [--node PATH]
                   [--freeze SECONDS]
"""

import argparse
import json
import os
import sys
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
import dosbox_run as dosbox  # noqa: E402
import page_site  # noqa: E402
import test_page  # noqa: E402
from judging import Checks, emptied, engine_failed, page_built, report, run_driver  # noqa: E402

TEST_NAME = "browser.chromium.freeze"
DRIVER_TIMEOUT_S = 200
CLOCK_OFF_S = 2
WOKEN_WITHIN_S = 5
TICKS_PER_S = 1193182 / 65536


def seconds_of_day(epoch_s):
    moment = time.localtime(epoch_s)
    return moment.tm_hour * 3600 + moment.tm_min * 60 + moment.tm_sec + epoch_s % 1


def judge(checks, out):
    woke_file = os.path.join(out, "woke.json")
    if not checks.expect(os.path.exists(woke_file), "the driver wrote no woke.json"):
        return
    with open(woke_file) as f:
        record = json.load(f)
    for line in record.get("problems", []):
        checks.expect(not line.startswith("page error:"), "the page reported %s" % line)
    snap_file = os.path.join(out, "F.BIN")
    if not checks.expect(os.path.exists(snap_file) and "typedAt" in record, "no screen read after the sleep"):
        return
    snap = dosbox.Snapshot.load(snap_file)
    # SNAP.COM takes the screen when its ticks have passed after the command.
    taken = record["typedAt"] / 1000 + record["snapTicks"] / TICKS_PER_S
    since_woken = taken - record["wokeAt"] / 1000
    checks.expect(since_woken <= WOKEN_WITHIN_S,
                  "the screen was taken %.1f s after the page woke, not within %d s" % (since_woken, WOKEN_WITHIN_S))
    text = snap.text(test_page.CLOCK_COLUMN, test_page.CLOCK_ROW, 8)
    if not checks.expect(dosbox.CLOCK_PATTERN.fullmatch(text) is not None,
                         "%.1f s after the page woke: no clock at column %d, row %d (%r there)"
                         % (since_woken, test_page.CLOCK_COLUMN, test_page.CLOCK_ROW, text), snap):
        return
    off = dosbox.day_difference(dosbox.seconds_of_clock(text), seconds_of_day(taken))
    checks.expect(abs(off) <= CLOCK_OFF_S, "%.1f s after the page woke the clock shows %s, %.1f s off the time of day"
                  % (since_woken, text, off), snap)
    before, after = record["before"], record["after"]
    if after["boots"] > before["boots"]:
        checks.expect("slept" in after["status"],
                      "DOS was booted again, and the status line does not say why: %r" % after["status"])
    print("%s: the page said %s" % (TEST_NAME, " / ".join(entry["status"] for entry in record["said"] + [after])))
    print("%s: %.1f s after waking, the clock showed %s, %.1f s off" % (TEST_NAME, since_woken, text, off))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--site", required=True)
    parser.add_argument("--snap", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--executable", default="chromium")
    parser.add_argument("--node", default="node")
    parser.add_argument("--freeze", type=float, default=20)
    args = parser.parse_args()
    if not page_built(args.site, TEST_NAME):
        return 1
    emptied(args.out)
    try:
        with page_site.served(args.site, "chromium") as (base, _, _proxy, env):
            command = [args.node, os.path.join(HERE, "drive_freeze.js"), base, args.snap, args.out,
                       args.executable, str(args.freeze)]
            status, output = run_driver(command, env, DRIVER_TIMEOUT_S)
    except RuntimeError as e:
        print("%s: FAILED: %s" % (TEST_NAME, str(e).splitlines()[0]))
        return 1
    if engine_failed(TEST_NAME, status, output):
        return 1
    if output.strip():
        print(output.rstrip())
    checks = Checks()
    checks.expect(status == 0, "the browser driver ended with %s" % status)
    judge(checks, args.out)
    return report(TEST_NAME, checks.failures, checks.shown)


if __name__ == "__main__":
    sys.exit(main())
