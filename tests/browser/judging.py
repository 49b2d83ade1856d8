"""What the browser judges share: running a driver under a timeout, the
checks they collect and the report they end with."""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import screen_judges  # noqa: E402
from clock_messages import MESSAGES  # noqa: E402

# A driver's exit status when the browser is missing or did not start.
ENGINE_DID_NOT_START = 3


def screen_lines(snap):
    return [line.rstrip() for line in snap.rows()]


class Checks:
    def __init__(self):
        self.failures = []
        self.shown = []

    def expect(self, ok, what, snap=None):
        if not ok:
            self.failures.append(what)
            self.show(snap)
        return ok

    def show(self, snap):
        if snap is not None and snap not in self.shown:
            self.shown.append(snap)


def page_built(site, test_name):
    if os.path.exists(os.path.join(site, "index.html")):
        return True
    print("%s: FAILED: no %s/index.html: the page was not built" % (test_name, site))
    return False


def emptied(out):
    """out, made if missing and emptied of an earlier run's files."""
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    return out


def run_driver(command, env, timeout_s):
    """The driver's exit status (None if killed) and all it said."""
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=env, timeout=timeout_s)
        return done.returncode, done.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode("utf-8", "replace") + "\n*** killed after %d s" % timeout_s


def engine_failed(test_name, status, output):
    """Says so, if the driver found no browser to drive."""
    if status != ENGINE_DID_NOT_START:
        return False
    print("%s: FAILED: %s" % (test_name, output.strip().splitlines()[-1]))
    return True


def read_lines(path):
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line for line in f.read().splitlines() if line]


def judge_problems(checks, out, only_page_errors=False):
    """Each error the page reported, in the driver's problems.txt, fails;
    with only_page_errors, its console errors do not."""
    problems = read_lines(os.path.join(out, "problems.txt"))
    if checks.expect(problems is not None, "the browser driver wrote no list of the page's errors"):
        for line in problems:
            checks.expect(only_page_errors and not line.startswith("page error:"), "the page reported %s" % line)


def rejection(checks, snap, command, number):
    """Message number under the typed command, as the DOSBox cases judge
    it: its code page 866 bytes, with that code page active."""
    before = len(checks.failures)
    screen_judges.message_under(checks, snap, command, "C:\\>" + command, MESSAGES[number])
    if len(checks.failures) > before:
        checks.show(snap)


def report(test_name, failures, shown=()):
    """Passed, or the failures and then the screens they were seen on; the
    exit status."""
    if not failures:
        print("%s: passed" % test_name)
        return 0
    print("%s: FAILED" % test_name)
    for failure in failures:
        print("  - " + failure)
    for snap in shown:
        print("--- %s" % snap.name)
        for row, line in enumerate(screen_lines(snap), 1):
            print("%2d|%s" % (row, line))
    return 1
