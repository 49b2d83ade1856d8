#!/usr/bin/env python3
"""What tools/run_clock.py tells on the terminal, headless and in a window.

    test_run_command.py BUILD_DIR (headless | window)

The build folder holds CLOCK.EXE and SNAP.COM. DOSBox runs in real time
here, as it does for a user.
"""

import os
import signal
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox"))
import dosbox_run as dosbox  # noqa: E402

RUN_CLOCK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "run_clock.py")
NOT_DRAWN = "No clock on this screen yet"
# A window's DOSBox starts in about a second; CLOCK ends at once.
OUTCOME_SECONDS = 20


def run_clock(build, words, **popen):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.update(popen.pop("env", {}))
    options = dict(stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True)
    options.update(popen)
    return subprocess.Popen([sys.executable, RUN_CLOCK, build] + words, env=env, **options)


def test_headless(build):
    """An installed clock that the three seconds shown do not reach is
    explained, one that they do is not; the last line is the outcome. The
    exit status is CLOCK's code, also when the output is cut off."""
    failures = []
    # words, exit code, last line, whether the not-drawn line belongs there
    cases = [(["70", "1", "60"], 0, "CLOCK installed (exit code 0)", True),
             (["70", "1", "1"], 0, "CLOCK installed (exit code 0)", False),
             (["80", "1", "1"], 1, "CLOCK rejected, exit code 1: nothing was installed", False)]
    for words, code, last, not_drawn in cases:
        before = len(failures)
        proc = run_clock(build, words)
        out = proc.communicate(timeout=60)[0]
        lines = out.rstrip("\n").split("\n")
        name = " ".join(words)
        if proc.returncode != code:
            failures.append("%s: exit status %d, expected %d" % (name, proc.returncode, code))
        if lines[-1] != last:
            failures.append("%s: last line %r, expected %r" % (name, lines[-1], last))
        if (NOT_DRAWN in out) != not_drawn:
            failures.append("%s: %r %s" % (name, NOT_DRAWN, "missing" if not_drawn else "printed, but a clock shows"))
        if not_drawn and "every 60 s" not in out:
            failures.append("%s: the interval, 60 s, is not told" % name)
        if tempfile.gettempdir() in out:
            failures.append("%s: the screen shows a host path" % name)
        if len(failures) > before:
            print(out)

    # A reader that leaves after the first line, as `| head -1` does.
    proc = run_clock(build, ["70", "1", "1"], stderr=subprocess.PIPE)
    proc.stdout.readline()
    proc.stdout.close()
    errors = proc.stderr.read()
    proc.wait(timeout=60)
    if proc.returncode != 0:
        failures.append("output cut after one line: exit status %d, expected CLOCK's 0" % proc.returncode)
    if errors:
        failures.append("output cut after one line: it said on stderr:\n" + errors)
    return report("headless", failures)


def test_window(build):
    """A rejection is told while the window is still open, and the exit
    status is CLOCK's code once the window closes."""
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        xvfb, display = dosbox.start_xvfb(scratch)
        try:
            proc = run_clock(build, ["80", "1", "1"], env={"DISPLAY": display})
            lines = []
            told = threading.Event()

            def read():
                for line in proc.stdout:
                    lines.append(line.rstrip("\n"))
                    if line.startswith("CLOCK rejected"):
                        told.set()
            reader = threading.Thread(target=read, daemon=True)
            reader.start()
            if not told.wait(OUTCOME_SECONDS):
                failures.append("no outcome within %d s while the window was open" % OUTCOME_SECONDS)
            box = window_dosbox(proc.pid)
            if box is None:
                failures.append("DOSBox's window was not open when the outcome was told")
            else:
                os.kill(box, signal.SIGTERM)   # as closing the window does
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                proc.terminate()
                proc.wait()
            reader.join(5)
            if proc.returncode != 1:
                failures.append("exit status %d once the window closed, expected CLOCK's 1" % proc.returncode)
            if any("with CLOCK started" in line or line.startswith("CLOCK installed") for line in lines):
                failures.append("the terminal tells of an installation that did not happen")
            if failures:
                print("\n".join(lines))
        finally:
            xvfb.terminate()
            xvfb.wait()
    return report("window", failures)


def window_dosbox(pid):
    """The process id of the DOSBox that run_clock.py started, or None."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = [int(c) for c in f.read().split()]
    except FileNotFoundError:
        return None
    for child in children:
        with open("/proc/%d/comm" % child) as f:
            if f.read().strip() == "dosbox":
                return child
    return None


def report(name, failures):
    if not failures:
        print("%s: passed" % name)
        return 0
    print("%s: FAILED" % name)
    for f in failures:
        print("  - " + f)
    return 1


def main():
    build, test = sys.argv[1:3]
    return {"headless": test_headless, "window": test_window}[test](build)


if __name__ == "__main__":
    sys.exit(main())
