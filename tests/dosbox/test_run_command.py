#!/usr/bin/env python3
"""What tools/dosbox/run_clock.py tells on the terminal, headless and in a window.

    test_run_command.py --build BUILD_DIR (dosbox.run_command_headless | dosbox.run_command_window)

The build folder holds CLOCK.EXE and SNAP.COM. DOSBox runs in real time
here, as it does for a user.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tools.dosbox import dosbox_run as dosbox  # noqa: E402
from tests.end_to_end import judged_case  # noqa: E402

RUN_CLOCK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox", "run_clock.py")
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


class RunCommand(judged_case.JudgedCase):
    # From the build folder, where the run command finds them.
    NEEDS = ("clock", "snap")
    ctest_prefix = "dosbox"

    def test_run_command_headless(self):
        """An installed clock that the three seconds shown do not reach is
        explained, one that they do is not; the last line is the outcome.
        The exit status is CLOCK's code, also when the output is cut off."""
        build = self.options.build
        # words, exit code, last line, whether the not-drawn line belongs there
        cases = [(["70", "1", "60"], 0, "CLOCK installed (exit code 0)", True),
                 (["70", "1", "1"], 0, "CLOCK installed (exit code 0)", False),
                 (["80", "1", "1"], 1, "CLOCK rejected, exit code 1: nothing was installed", False)]
        # Each run takes its seconds in real time: they run side by side.
        procs = [run_clock(build, words) for words, _, _, _ in cases]
        # A reader that leaves after the first line, as `| head -1` does.
        cut = run_clock(build, ["70", "1", "1"], stderr=subprocess.PIPE)
        cut.stdout.readline()
        cut.stdout.close()
        for proc, (words, code, last, not_drawn) in zip(procs, cases):
            out = proc.communicate(timeout=60)[0]
            lines = out.rstrip("\n").split("\n")
            name = " ".join(words)
            ok = self.expect(proc.returncode == code, "%s: exit status %d, expected %d"
                             % (name, proc.returncode, code))
            ok &= self.expect(lines[-1] == last, "%s: last line %r, expected %r" % (name, lines[-1], last))
            ok &= self.expect((NOT_DRAWN in out) == not_drawn, "%s: %r %s" % (
                name, NOT_DRAWN, "missing" if not_drawn else "printed, but a clock shows"))
            if not_drawn:
                ok &= self.expect("every 60 s" in out, "%s: the interval, 60 s, is not told" % name)
            ok &= self.expect(tempfile.gettempdir() not in out, "%s: the screen shows a host path" % name)
            if not ok:
                self.show("--- run_clock.py %s said:\n%s" % (name, out))

        errors = cut.stderr.read()
        cut.wait(timeout=60)
        self.expect(cut.returncode == 0, "output cut after one line: exit status %d, expected CLOCK's 0"
                    % cut.returncode)
        self.expect(not errors, "output cut after one line: it said on stderr:\n" + errors)

    def test_run_command_window(self):
        """A rejection is told while the window is still open, and the exit
        status is CLOCK's code once the window closes."""
        with tempfile.TemporaryDirectory() as scratch:
            xvfb, display = dosbox.start_xvfb(scratch)
            try:
                proc = run_clock(self.options.build, ["80", "1", "1"], env={"DISPLAY": display})
                lines = []
                told = threading.Event()

                def read():
                    for line in proc.stdout:
                        lines.append(line.rstrip("\n"))
                        if line.startswith("CLOCK rejected"):
                            told.set()
                reader = threading.Thread(target=read, daemon=True)
                reader.start()
                self.expect(told.wait(OUTCOME_SECONDS), "no outcome within %d s while the window was open"
                            % OUTCOME_SECONDS)
                box = window_dosbox(proc.pid)
                if self.expect(box is not None, "DOSBox's window was not open when the outcome was told"):
                    os.kill(box, signal.SIGTERM)   # as closing the window does
                try:
                    proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    proc.terminate()
                    proc.wait()
                reader.join(5)
                self.expect(proc.returncode == 1, "exit status %d once the window closed, expected CLOCK's 1"
                            % proc.returncode)
                self.expect(not any("with CLOCK started" in line or line.startswith("CLOCK installed")
                                    for line in lines), "the terminal tells of an installation that did not happen")
                self.show("--- run_clock.py said:\n" + "\n".join(lines))
            finally:
                xvfb.terminate()
                xvfb.wait()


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", help="the build folder, with CLOCK.EXE and SNAP.COM")
    return judged_case.main(sys.modules[__name__], parser)


if __name__ == "__main__":
    sys.exit(main())
