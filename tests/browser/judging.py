"""What the browser judges share: the command line their cases take, a
driver run under a timeout, and the checks several of them make.

Each judge is a module of JudgedCase cases (tests/end_to_end/judged_case.py) that
ctest runs one at a time by name, `browser.ENGINE.WHAT` (`--list` gives
them). A case drives the page with its driver in tests/browser/, which
judges nothing and leaves what it saw in the case's folder under --out;
the case then judges that."""

import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tests.end_to_end import judged_case  # noqa: E402
from tests.browser import page_site  # noqa: E402
from tests.end_to_end import screen_judges  # noqa: E402
from tests.tables.clock_messages import MESSAGES  # noqa: E402

# unittest leaves this module's frames out of a failure's traceback: a
# failed expectation points at the judge's line.
__unittest = True

# A driver's exit status when the browser is missing or did not start.
ENGINE_DID_NOT_START = 3


def arguments():
    """The options every browser judge takes; none is needed for --list."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", help="the built page (build/web)")
    parser.add_argument("--snap", help="SNAP.COM, which takes DOS's screen")
    parser.add_argument("--out", help="the folder each case leaves what it saw in, a folder of its own")
    parser.add_argument("--executable", help="the browser, or its WebDriver (default: the engine's Debian program)")
    parser.add_argument("--node", default="node")
    return parser


def main(module):
    return judged_case.main(module, arguments())


def screen_lines(snap):
    return [line.rstrip() for line in snap.rows()]


def read_lines(path):
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line for line in f.read().splitlines() if line]


def add_class(scope, name, base, **attributes):
    """A subclass of base, added to scope (a module's globals) by name."""
    scope[name] = type(name, (base,), dict(attributes, __module__=scope["__name__"]))
    return scope[name]


def add_cases(cls, names, run):
    """A case for each name, run(case, name) judging it; names may hold a
    "-", as ctest names do and method names cannot."""
    for name in names:
        setattr(cls, "test_" + name, lambda self, name=name: run(self, name))


def per_engine(base, scope, prefix="", names=None):
    """A class of base's cases for each engine, BaseChromium and so on,
    added to scope, its cases named browser.ENGINE.PREFIXCASE; with
    names(engine), the cases are those names, each judged by base.run_case."""
    for engine in page_site.ENGINES:
        cls = add_class(scope, base.__name__ + engine.capitalize(), base,
                        engine=engine, ctest_prefix="browser." + engine + prefix)
        if names is not None:
            add_cases(cls, names(engine), base.run_case)


class BrowserCase(judged_case.JudgedCase):
    NEEDS = ("site", "snap")
    engine = None

    def setUp(self):
        super().setUp()
        self.said = []
        for option in ("site", "out"):
            if not getattr(self.options, option, None):
                self.fail("--%s is needed to run a case" % option)
        if not os.path.exists(os.path.join(self.options.site, "index.html")):
            self.fail("no %s/index.html: the page was not built" % self.options.site)

    @property
    def executable(self):
        return self.options.executable or page_site.ENGINES[self.engine][0]

    def out(self, *names):
        """The case's folder under --out, made if missing and emptied of an
        earlier run's files."""
        out = os.path.join(self.options.out, *names)
        os.makedirs(out, exist_ok=True)
        for name in os.listdir(out):
            if os.path.isfile(os.path.join(out, name)):
                os.remove(os.path.join(out, name))
        return out

    def drive(self, command, env, timeout_s, name=None):
        """The driver's exit status (None if killed); what it said is kept
        for the failure's details. A browser that is missing or did not
        start fails the case at once, in the driver's one line."""
        try:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, env=env, timeout=timeout_s)
            status, output = done.returncode, done.stdout.decode("utf-8", "replace")
        except subprocess.TimeoutExpired as e:
            status = None
            output = (e.stdout or b"").decode("utf-8", "replace") + "\n*** killed after %d s" % timeout_s
        self.driven(output, name)
        if status == ENGINE_DID_NOT_START:
            self.fail(output.strip().splitlines()[-1])
        return status

    def driven(self, output, name=None):
        self.said.append("--- %s\n%s" % (name or "the driver said", output.rstrip()))

    def failure_details(self):
        return "\n".join(self.said)

    def judge_problems(self, out, only_page_errors=False, name=None, borne=()):
        """Each error the page reported, in the driver's problems.txt, fails;
        with only_page_errors, its console errors do not, nor does one line
        of borne each."""
        problems = read_lines(os.path.join(out, "problems.txt"))
        where = name + ": " if name else ""
        if self.expect(problems is not None, "%sthe browser driver wrote no list of the page's errors" % where):
            for line in borne:
                if line in problems:
                    problems.remove(line)
            for line in problems:
                self.expect(only_page_errors and not line.startswith("page error:"),
                            "%sthe page reported %s" % (where, line))

    def rejection(self, snap, command, number):
        """Message number under the typed command, as the DOSBox cases judge
        it: its code page 866 bytes, with that code page active."""
        self.show(snap)
        screen_judges.message_under(self, snap, command, "C:\\>" + command, MESSAGES[number])
