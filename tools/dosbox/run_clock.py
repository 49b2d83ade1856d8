#!/usr/bin/env python3
"""Runs CLOCK in DOSBox, for tools/run-clock.sh once it has built it.

usage: run_clock.py BUILD_DIR [WORD...]

The words go to CLOCK as they are, joined by spaces; with none, README's
example. With an X display that answers, DOSBox opens a window and stays at
the DOS prompt; CLOCK's outcome is printed here as soon as it has ended.
Without one it runs headless for three seconds, the text screen is printed
here and the last line tells CLOCK's outcome. When the clock is installed
but not yet drawn, a line says when its first drawing comes. The exit status
is CLOCK's exit code (125 when CLOCK did not get to run).
"""

import os
import re
import signal
import sys
import textwrap
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tools.dosbox import dosbox_run as dosbox  # noqa: E402
from tools.dosbox import snapshot  # noqa: E402

EXAMPLE = ["70", "1", "1"]
NOT_RUN = 125
# Seconds an X server gets to answer before the run goes headless.
DISPLAY_PROBE_SECONDS = 3
# The headless run's screen is taken this many timer ticks after CLOCK ended:
# three seconds, time for the clock to be drawn more than once at interval 1.
SHOWN_TICKS = 55
# Seconds a window's DOSBox gets to start and run CLOCK to its end.
RESULT_SECONDS = 30


def tell(text, stream=None):
    """Prints a line at once. A reader that has gone (`| head -1`) must not
    end the run: what is left of it goes to /dev/null, and the exit status
    stays CLOCK's."""
    stream = stream or sys.stdout
    try:
        stream.write(text + "\n")
        stream.flush()
    except BrokenPipeError:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, stream.fileno())
        os.close(devnull)


def outcome(box):
    """Prints CLOCK's outcome and gives its exit code."""
    code = box.read_text("RC.TXT")
    if code == "0":
        tell("CLOCK installed (exit code 0)")
        return 0
    if code in ("1", "2"):
        tell("CLOCK rejected, exit code %s: nothing was installed" % code)
        return int(code)
    if code == "3+":
        tell("CLOCK rejected, exit code 3 or more: nothing was installed")
        return 3
    tell("CLOCK did not run to its end; DOSBox said:\n%s" % box.log_tail(), sys.stderr)
    return NOT_RUN


def interval_seconds(words):
    """The redraw interval CLOCK keeps from its third word, read as CLOCK
    reads a word it accepts: decimal, or hexadecimal after "$", with a sign,
    cut to 16 bits. None when the word is no such number."""
    found = [w for w in re.split(r"[\x00-\x20]+", " ".join(words)) if w]
    m = re.fullmatch(r"([+-]?)(\$[0-9A-Fa-f]+|[0-9]+)", found[2]) if len(found) > 2 else None
    if m is None:
        return None
    digits = m.group(2)
    value = int(digits[1:], 16) if digits.startswith("$") else int(digits)
    return (-value if m.group(1) == "-" else value) & 0xFFFF


def duration(seconds):
    if seconds < 120:
        return "%d s" % seconds
    if seconds < 7200:
        return "%d s (%d min)" % (seconds, seconds // 60)
    return "%d s (about %d hours)" % (seconds, round(seconds / 3600))


def first_drawing(interval):
    """When the clock is first drawn, told from CLOCK's start."""
    if interval == 0:
        return ("with interval 0 the clock is drawn on every tick of its first second, then only "
                "during one second in every 65536 (about 18 hours)")
    return "the clock is drawn every %s, the first time one whole interval after CLOCK's start" % duration(interval)


def wait_for_outcome(box, proc):
    """Waits until the DOS side has written CLOCK's exit code, or DOSBox
    ended; then prints the outcome and gives the code. None when the time ran
    out first."""
    if box.wait_for(proc, "RC.TXT", RESULT_SECONDS):
        # The file is there from the moment the shell opens it for the
        # redirection, before the code is written.
        deadline = time.monotonic() + 2
        while not box.read_text("RC.TXT") and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
    elif proc.poll() is None:
        tell("CLOCK has not ended %d s after DOSBox started; its outcome is told when the window closes."
             % RESULT_SECONDS)
        return None
    return outcome(box)


def run_window(box, commands, words):
    tell("DOSBox opens in a window and runs CLOCK %s there." % " ".join(words))
    # Interrupted or terminated, we must not leave the window with nobody to
    # end it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    proc = box.start(commands + ["@echo on"], window=True)
    try:
        code = wait_for_outcome(box, proc)
        interval = interval_seconds(words)
        if code == 0 and interval is not None:
            tell(textwrap.fill("In the window, %s." % first_drawing(interval), 79))
        if proc.poll() is None:
            tell("DOSBox stays at its DOS prompt: type EXIT there to leave (or close the window).")
        proc.wait()
    finally:
        if proc.poll() is None:
            proc.terminate()
            proc.wait()
    return outcome(box) if code is None else code


def run_headless(box, commands, words):
    box.run(commands + [r"SNAP %d D:\SNAP.BIN" % SHOWN_TICKS], window=False, fake_time=False)
    snap = box.snapshot("SNAP.BIN")
    if snap is not None:
        rows = [line.rstrip() for line in snap.rows()]
        while rows and not rows[-1]:
            rows.pop()
        tell("\n".join(rows))
    interval = interval_seconds(words)
    if box.read_text("RC.TXT") == "0" and snap is not None and not snapshot.find_clocks(snap) \
            and interval is not None:
        tell(textwrap.fill("No clock on this screen yet: %s; this run showed only the first %d s."
                           % (first_drawing(interval), round(snapshot.ticks_to_seconds(SHOWN_TICKS))), 79))
    return outcome(box)


def main():
    build, words = sys.argv[1], sys.argv[2:]
    if not words:
        words = EXAMPLE
        tell("no parameters given: running README's example, CLOCK %s" % " ".join(words))
    commands = ["CLOCK " + " ".join(words), "@echo off"] + dosbox.errorlevel_lines(r"D:\RC.TXT", "RC", exact=2)

    window = False
    if os.environ.get("DISPLAY"):
        window = dosbox.display_answers(os.environ["DISPLAY"], DISPLAY_PROBE_SECONDS)
        if not window:
            tell("DISPLAY=%s: no X server answers there; running DOSBox headless instead"
                 % os.environ["DISPLAY"])

    with dosbox.DosBox() as box:
        box.put(os.path.join(build, "CLOCK.EXE"))
        box.put_tool(os.path.join(build, "SNAP.COM"))
        if window:
            return run_window(box, commands, words)
        return run_headless(box, commands, words)


if __name__ == "__main__":
    sys.exit(main())
