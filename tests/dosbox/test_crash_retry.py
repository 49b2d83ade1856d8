#!/usr/bin/env python3
"""The DOSBox-X runner survives the emulator's own crashes and only those:
a case whose first run traps still passes, and says it was run again; one
that traps on every run fails with that one reason and nothing judged; a
run that merely ends without its file is not run again.

    test_crash_retry.py --clock CLOCK.EXE --snap SNAP.COM DOSBoxX.crash_retry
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
from tools.dosbox import dosbox_run as dosbox  # noqa: E402
from tests.end_to_end import judged_case  # noqa: E402

# The shortest DOSBox-X case.
CASE = "DOSBoxX.cpu_8086"
RUNS = dosbox.DOSBOX_X_RETRIES + 1
# A failed expectation of a case, as unittest heads it: "FAIL: test (class) [what]".
JUDGED = re.compile(r"FAIL: \S+ \([^)]*\) \[")


def retried(kind, run):
    # unittest's line for the case may stand in front.
    return re.compile(r"DOSBox-X crashed on run %d of at most %d \(.*unreachable \(%s trap injected\).*\): "
                      r"running it again from scratch$" % (run, RUNS, kind))


# The injected trap, the runs it reaches (None: all), whether the case passes.
TRAPS = [
    ("caught", 1, True),
    ("uncaught", 1, True),
    ("uncaught", None, False),
]


class CrashRetry(judged_case.JudgedCase):
    NEEDS = ("clock", "snap", "emulators")
    ctest_prefix = "DOSBoxX"

    def run_case(self, kind, trap_runs):
        env = dict(os.environ, **{dosbox.TRAP_VARIABLE: kind})
        env.pop(dosbox.TRAP_RUNS_VARIABLE, None)
        if trap_runs is not None:
            env[dosbox.TRAP_RUNS_VARIABLE] = str(trap_runs)
        return subprocess.Popen([sys.executable, os.path.join(HERE, "test_clock.py"), "--clock", self.options.clock,
                                 "--snap", self.options.snap, CASE], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def test_crash_retry(self):
        # The runs take their seconds in real time: they run side by side.
        runs = [self.run_case(kind, trap_runs) for kind, trap_runs, _ in TRAPS]
        for run in runs:
            self.addCleanup(run.kill)
        self.run_without_file()
        for result, (kind, trap_runs, passes) in zip(runs, TRAPS):
            what = "%s trap on %s" % (kind, "the first run" if trap_runs else "every run")
            out = result.communicate(timeout=300)[0].decode("utf-8", "replace")
            lines = out.splitlines()
            crashed_runs = trap_runs or RUNS - 1
            said = [n for n in range(1, RUNS) if any(retried(kind, n).search(line) for line in lines)]
            ok = self.expect(said == list(range(1, crashed_runs + 1)), "%s: runs reported as crashed and run "
                             "again: %s, expected 1 to %d" % (what, said, crashed_runs))
            if passes:
                ok &= self.expect(result.returncode == 0, "%s: the case failed (status %d)"
                                  % (what, result.returncode))
            else:
                reason = "DOSBox-X crashed on each of its %d runs, last: RuntimeError: unreachable " \
                         "(%s trap injected)" % (RUNS, kind)
                ok &= self.expect(result.returncode == 1 and any(reason in line for line in lines),
                                  "%s: status %d, and no line with %r" % (what, result.returncode, reason))
                judged = [line for line in lines if JUDGED.match(line)]
                ok &= self.expect(not judged, "%s: a crashed run was judged: %r" % (what, judged))
            if not ok:
                self.show("--- %s, the case's output:\n%s" % (what, out))

    def run_without_file(self):
        """No file within the time: the end of a run, not a crash."""
        with dosbox.DosBox(engine="dosbox-x") as box:
            box.put_tool(self.options.snap)
            said = io.StringIO()
            try:
                with contextlib.redirect_stdout(said):
                    box.run([r"SNAP 500 D:\LATE.BIN"], timeout=3)
            except dosbox.EmulatorCrashed as e:
                said.write("%s\n" % e)
            self.expect(not said.getvalue() and box.snapshot("LATE.BIN") is None,
                        "a run without its file within 3 s was taken for a crash, or wrote it: %r" % said.getvalue())
            print("without its file: one run of %.1f s" % box.seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clock")
    parser.add_argument("--snap")
    return judged_case.main(sys.modules[__name__], parser)


if __name__ == "__main__":
    sys.exit(main())
