#!/usr/bin/env python3
"""The browser page on a slow or sleeping device: drive_freeze.js follows it
in Chromium, slowed as a phone or frozen as browsers freeze a hidden tab,
and has SNAP.COM take the screen afterwards. In every case but midnight
the clock there must show the time of day within 2 s.

  freeze: frozen once DOS runs, for 20 s, DOS must catch up with its session
          kept (the word typed before still on the screen), and for longer
          than it can catch up on, be booted again and say why; either way
          the screen is taken no later than 5 s after the page woke; with
          DOS's time set to 23:59:50 first (midnight), DOS's date after the
          catching up must be the next day (the clock is not judged there).
  stall:  a phone's size at 6 times slower, and at 4 times slower frozen
          twice for 2.5 s while DOS boots, reaches the prompt with its first
          emulator: a boot that is slow, or stands still while the page is
          frozen, is alive. The freezes begin once the page has heard the
          emulated PC's BIOS tick count, the emulator's worker held there
          across both, so that each begins, and ends, with DOS booting.

Each scenario is a case of its own, browser.chromium.GROUP.NAME (GROUPS
below), which leaves what it saw in DIR/chromium-GROUP/NAME.

    test_freeze.py --list
    test_freeze.py --site build/web --snap SNAP.COM --out DIR [--executable PATH] [--node PATH] CASE
"""

import datetime
import json
import os
import sys
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
from tools.dosbox import snapshot  # noqa: E402
from tests.browser import page_site  # noqa: E402
from tests.browser import test_page  # noqa: E402
from tests.browser import judging  # noqa: E402
from tests.browser.judging import screen_lines  # noqa: E402

DRIVER_TIMEOUT_S = 200
CLOCK_OFF_S = 2
WOKEN_WITHIN_S = 5
PHONE = {"viewport": {"width": 390, "height": 844}, "scale": 3}
TYPED = "KEPTWORD"

# name: the driver's plan, what the page must do.
GROUPS = {
    "freeze": {
        "slept": ({"typed": TYPED, "freezeS": 20}, "kept"),
        # The most the page catches up on is 60 s.
        "overslept": ({"typed": TYPED, "freezeS": 75}, "booted again"),
        # DOS's time set so that the catching up passes midnight.
        "midnight": ({"typed": TYPED, "freezeS": 20, "time": "23:59:50"}, "kept"),
    },
    "stall": {
        "slow": (dict(PHONE, throttle=6), "first emulator"),
        "stalled": (dict(PHONE, throttle=4, bootFreezesMs=[2500, 2500]), "first emulator"),
    },
}


def seconds_of_day(epoch_s):
    moment = time.localtime(epoch_s)
    return moment.tm_hour * 3600 + moment.tm_min * 60 + moment.tm_sec + epoch_s % 1


def judge_clock(checks, name, record, snap):
    # SNAP.COM takes the screen when its ticks have passed after the command.
    taken = record["typedAt"] / 1000 + record["snapTicks"] / test_page.TICKS_PER_S
    text = snap.text(test_page.CLOCK_COLUMN, test_page.CLOCK_ROW, 8)
    if not checks.expect(snapshot.CLOCK_PATTERN.fullmatch(text) is not None,
                         "%s: no clock at column %d, row %d (%r there)"
                         % (name, test_page.CLOCK_COLUMN, test_page.CLOCK_ROW, text), snap):
        return
    off = snapshot.day_difference(snapshot.seconds_of_clock(text), seconds_of_day(taken))
    checks.expect(abs(off) <= CLOCK_OFF_S, "%s: the clock shows %s, %.1f s off the time of day" % (name, text, off),
                  snap)
    if "wokeAt" in record:
        since_woken = taken - record["wokeAt"] / 1000
        checks.expect(since_woken <= WOKEN_WITHIN_S, "%s: the screen was taken %.1f s after the page woke, not "
                      "within %d s" % (name, since_woken, WOKEN_WITHIN_S))
        print("%s: %.1f s after waking, the clock showed %s, %.1f s off" % (name, since_woken, text, off))
    else:
        print("%s: at the prompt the clock showed %s, %.1f s off" % (name, text, off))


def judge_date(checks, name, record):
    """DOS's date the day after the one before the freeze, past midnight."""
    try:
        before, after = (datetime.datetime.strptime(record[key].strip(), "%m/%d/%Y").date()
                         for key in ("dateBefore", "dateAfter"))
    except (KeyError, ValueError):
        checks.expect(False, "%s: DATE /T wrote %r before the freeze and %r after"
                      % (name, record.get("dateBefore"), record.get("dateAfter")))
        return
    checks.expect(after == before + datetime.timedelta(days=1),
                  "%s: DOS's date is %s after the freeze passed midnight, %s before" % (name, after, before))


def judge_sleep(checks, name, record, snap, outcome):
    before, after = record["before"], record["after"]
    said = " / ".join(entry["status"] for entry in record["said"] + [after])
    print("%s: the page said %s" % (name, said))
    typed_shown = TYPED in screen_lines(snap)
    if outcome == "kept":
        checks.expect(after["boots"] == before["boots"],
                      "%s: DOS was booted again (%d boots, %d before); it said %s"
                      % (name, after["boots"], before["boots"], said))
        checks.expect("caught up" in after["status"], "%s: the status line does not say DOS caught up: %r"
                      % (name, after["status"]))
        checks.expect(typed_shown, "%s: what was typed before the sleep (ECHO %s) is gone from the screen"
                      % (name, TYPED), snap)
    else:
        checks.expect(after["boots"] == before["boots"] + 1,
                      "%s: %d boots after the sleep, %d before: not booted again once; it said %s"
                      % (name, after["boots"], before["boots"], said))
        checks.expect("slept" in after["status"] and "again" in after["status"],
                      "%s: the status line does not say that DOS was booted again after the sleep: %r"
                      % (name, after["status"]))
        checks.expect(not typed_shown, "%s: the screen still shows %s after a new boot" % (name, TYPED), snap)


def judge_boot(checks, name, record, outcome):
    said = record["bootSaid"]
    told = " / ".join("%s: %s" % (entry["state"], entry["status"]) for entry in said)
    boots = record["boot"]["boots"]
    print("%s: %d boot(s), %.1f s to the prompt; the page said %s" % (name, boots, record["boot"]["ms"] / 1000, told))
    planned = record["plan"].get("bootFreezesMs", [])
    if planned:
        started = record.get("pcStarted")
        checks.expect(started is not None, "%s: no beat told the emulated PC's BIOS tick count before the boot "
                      "ended, so the freezes did not begin once the PC had started" % name)
        checks.expect(len(record["bootFreezes"]) == len(planned), "%s: %d freezes made while DOS booted, not %d"
                      % (name, len(record["bootFreezes"]), len(planned)))
        print("%s: the PC's tick count %s first heard %s ms after the navigation; the freezes began %s ms after "
              "it, with the page booting and after them: %s"
              % (name, started and started["pcTicks"], started and started["ms"],
                 ", ".join("%d" % (freeze["beganAtMs"] - started["ms"]) for freeze in record["bootFreezes"])
                 if started else "-",
                 ", ".join("%s/%s" % (freeze["state"], freeze["stateAfter"]) for freeze in record["bootFreezes"])))
    # With the emulator's worker held across the freezes, a boot still under
    # way when one ended was under way when it began.
    for freeze in record["bootFreezes"]:
        checks.expect(freeze["state"] == "starting" and freeze["boots"] == 1,
                      "%s: a freeze of %d ms began with DOS %s (boot %d), not booting"
                      % (name, freeze["ms"], freeze["state"], freeze["boots"]))
        checks.expect(freeze["stateAfter"] != "running", "%s: a freeze of %d ms ended with DOS running: the boot "
                      "went on during it" % (name, freeze["ms"]))
    checks.expect(boots == 1, "%s: %d emulators started, not one; the page said %s" % (name, boots, told))


def judge(checks, name, out, outcome):
    woke_file = os.path.join(out, "woke.json")
    if not checks.expect(os.path.exists(woke_file), "%s: the driver wrote no woke.json" % name):
        return
    with open(woke_file) as f:
        record = json.load(f)
    for line in record.get("problems", []):
        checks.expect(not line.startswith("page error:"), "%s: the page reported %s" % (name, line))
    if outcome == "first emulator":
        if not checks.expect("boot" in record, "%s: DOS did not reach its prompt" % name):
            return
        judge_boot(checks, name, record, outcome)
    snap_file = os.path.join(out, "F.BIN")
    if not checks.expect(os.path.exists(snap_file) and "typedAt" in record and "after" in record,
                         "%s: no screen read" % name):
        return
    snap = snapshot.Snapshot.load(snap_file)
    if "time" in record["plan"]:
        judge_date(checks, name, record)
    else:
        judge_clock(checks, name, record, snap)
    if "freezeS" in record["plan"]:
        judge_sleep(checks, name, record, snap, outcome)


class SlowDeviceCase(judging.BrowserCase):
    engine = "chromium"
    group = None

    def run_case(self, name):
        plan, outcome = GROUPS[self.group][name]
        out = self.out("chromium-" + self.group, name)
        with page_site.served(self.options.site, "chromium") as (base, _, _proxy, env):
            status = self.drive([self.options.node, os.path.join(HERE, "drive_freeze.js"), base, self.options.snap,
                                 out, self.executable, json.dumps(plan)], env, DRIVER_TIMEOUT_S)
        self.expect(status == 0, "%s: the browser driver ended with %s" % (name, status))
        judge(self, name, out, outcome)


judging.add_cases(judging.add_class(globals(), "FreezeCase", SlowDeviceCase, group="freeze",
                                    ctest_prefix="browser.chromium.freeze"), GROUPS["freeze"], SlowDeviceCase.run_case)
judging.add_cases(judging.add_class(globals(), "StallCase", SlowDeviceCase, group="stall",
                                    ctest_prefix="browser.chromium.stall"), GROUPS["stall"], SlowDeviceCase.run_case)


if __name__ == "__main__":
    sys.exit(judging.main(sys.modules[__name__]))
