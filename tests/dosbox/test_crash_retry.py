#!/usr/bin/env python3
"""The DOSBox-X runner survives the emulator's own crashes and only those:
a case whose first run traps still passes, and says it was run again; one
that traps on every run fails with that one line; a run that merely ends
without its file is not run again.

    test_crash_retry.py --clock CLOCK.EXE --snap SNAP.COM
"""

import argparse
import contextlib
import io
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox"))
import dosbox_run as dosbox  # noqa: E402

# The shortest DOSBox-X case of the table.
CASE = "DOSBoxX.cpu_8086"
RUNS = dosbox.DOSBOX_X_RETRIES + 1


def retried(kind, run):
    return re.compile(r"DOSBox-X crashed on run %d of at most %d \(.*unreachable \(%s trap injected\).*\): "
                      r"running it again from scratch" % (run, RUNS, kind))


# The injected trap, the runs it reaches (None: all), whether the case passes
# and the runs it reports as crashed.
TRAPS = [
    ("caught", 1, True),
    ("uncaught", 1, True),
    ("uncaught", None, False),
]


def run_case(args, kind, trap_runs):
    env = dict(os.environ, **{dosbox.TRAP_VARIABLE: kind})
    env.pop(dosbox.TRAP_RUNS_VARIABLE, None)
    if trap_runs is not None:
        env[dosbox.TRAP_RUNS_VARIABLE] = str(trap_runs)
    return subprocess.run([sys.executable, os.path.join(HERE, "test_clock.py"), "--clock", args.clock,
                           "--snap", args.snap, CASE], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clock", required=True)
    parser.add_argument("--snap", required=True)
    args = parser.parse_args()
    failures = []

    for kind, trap_runs, passes in TRAPS:
        known = len(failures)
        what = "%s trap on %s" % (kind, "the first run" if trap_runs else "every run")
        result = run_case(args, kind, trap_runs)
        out = result.stdout.decode("utf-8", "replace")
        lines = out.splitlines()
        crashed_runs = trap_runs or RUNS - 1
        said = [n for n in range(1, RUNS) if any(retried(kind, n).fullmatch(line) for line in lines)]
        if said != list(range(1, crashed_runs + 1)):
            failures.append("%s: runs reported as crashed and run again: %s, expected 1 to %d"
                            % (what, said, crashed_runs))
        if passes:
            if result.returncode != 0:
                failures.append("%s: the case failed (status %d)" % (what, result.returncode))
        else:
            reason = "%s: FAILED: DOSBox-X crashed on each of its %d runs, last: RuntimeError: unreachable " \
                     "(%s trap injected)" % (CASE, RUNS, kind)
            if result.returncode != 1 or not any(line.startswith(reason) for line in lines):
                failures.append("%s: status %d, and no line %r" % (what, result.returncode, reason))
            judged = [line for line in lines if line.startswith("  - ")]
            if judged:
                failures.append("%s: a crashed run was judged: %r" % (what, judged))
        if len(failures) > known:
            print("--- %s, the case's output:\n%s" % (what, out))

    # No file within the time: the end of a run, not a crash.
    with dosbox.DosBox(engine="dosbox-x") as box:
        box.put_tool(args.snap)
        said = io.StringIO()
        try:
            with contextlib.redirect_stdout(said):
                box.run([r"SNAP 500 D:\LATE.BIN"], timeout=3)
        except dosbox.EmulatorCrashed as e:
            said.write("%s\n" % e)
        print(said.getvalue(), end="")
        if said.getvalue() or box.snapshot("LATE.BIN") is not None:
            failures.append("a run without its file within 3 s was taken for a crash, or wrote it")
        print("without its file: one run of %.1f s" % box.seconds)

    for f in failures:
        print("FAILED: " + f)
    if not failures:
        print("crash retry: passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
