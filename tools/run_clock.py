#!/usr/bin/env python3
"""Runs CLOCK in DOSBox, for tools/run-clock.sh once it has built it.

usage: run_clock.py BUILD_DIR [WORD...]

The words go to CLOCK as they are, joined by spaces; with none, README's
example. With an X display that answers, DOSBox opens a window and stays at
the DOS prompt; without one it runs headless for three seconds and the text
screen is printed here. Either way the last line tells CLOCK's outcome, and
the exit status is CLOCK's exit code (125 when CLOCK did not get to run).
"""

import os
import signal
import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dosbox"))
import dosbox_run as dosbox  # noqa: E402

EXAMPLE = ["70", "1", "1"]
NOT_RUN = 125
# Seconds an X server gets to answer before the run goes headless.
DISPLAY_PROBE_SECONDS = 3


def outcome(box):
    """Prints CLOCK's outcome and gives its exit code."""
    code = box.read_text("RC.TXT")
    if code == "0":
        print("CLOCK installed (exit code 0)")
        return 0
    if code in ("1", "2"):
        print("CLOCK rejected, exit code %s: nothing was installed" % code)
        return int(code)
    if code == "3+":
        print("CLOCK rejected, exit code 3 or more: nothing was installed")
        return 3
    print("CLOCK did not run to its end; DOSBox said:\n%s" % box.log_tail(), file=sys.stderr)
    return NOT_RUN


def run_window(box, commands):
    print("DOSBox opens in a window with CLOCK started. To leave, type EXIT at its DOS prompt "
          "(or close the window).", flush=True)
    # Interrupted or terminated, we must not leave the window with nobody to
    # end it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    proc = box.start(commands + ["@echo on"], window=True)
    try:
        proc.wait()
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait()
    return outcome(box)


def run_headless(box, commands):
    # 55 ticks are three seconds: time for the clock to be drawn more than
    # once at interval 1.
    box.run(commands + [r"SNAP 55 D:\SNAP.BIN"], window=False, fake_time=False)
    snap = box.snapshot("SNAP.BIN")
    if snap is not None:
        rows = [line.rstrip() for line in snap.rows()]
        while rows and not rows[-1]:
            rows.pop()
        print("\n".join(rows))
    return outcome(box)


def main():
    build, words = sys.argv[1], sys.argv[2:]
    if not words:
        words = EXAMPLE
        print("no parameters given: running README's example, CLOCK %s" % " ".join(words))
    commands = ["CLOCK " + " ".join(words), "@echo off"] + dosbox.errorlevel_lines(r"D:\RC.TXT", "RC", exact=2)

    window = False
    if os.environ.get("DISPLAY"):
        window = dosbox.display_answers(os.environ["DISPLAY"], DISPLAY_PROBE_SECONDS)
        if not window:
            print("DISPLAY=%s: no X server answers there; running DOSBox headless instead"
                  % os.environ["DISPLAY"], flush=True)

    with dosbox.DosBox() as box:
        box.put(os.path.join(build, "CLOCK.EXE"))
        box.put_tool(os.path.join(build, "SNAP.COM"))
        if window:
            return run_window(box, commands)
        return run_headless(box, commands)


if __name__ == "__main__":
    sys.exit(main())
