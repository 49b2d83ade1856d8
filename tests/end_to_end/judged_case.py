"""Our end-to-end cases as unittest cases, and the command line ctest runs
them by.

A case judges what a run left behind with `expect`: each expectation that
fails is a failure of its own (a subTest), and the case goes on to judge the
rest. The screens a case `show`s, and what `failure_details` gives, are
printed once under its failures.

A module's cases are the `test_` methods of its JudgedCase classes; each
class names its cases for ctest with `ctest_prefix` ("dosbox" gives
"dosbox.installed" for `test_installed`), joined by `ctest_separator`. `main` gives every module the same
command line:

    MODULE.py --list            a line for each case: its ctest name, then
                                "needs" and what it needs, if anything
    MODULE.py [OPTION]... NAME  runs that case alone; exit status 1 when it failed

The options are the module's own (paths of the programs under test, mostly);
the case reads them as `self.options`. What a case needs is its class's
NEEDS and what `needs` adds to the method: names the build gives the files
(cmake/JudgedCases.cmake), each program among them an option of that name.
"""

import argparse
import sys
import unittest

# unittest leaves the frames of a module with this name out of a failure's
# traceback: a failed expectation points at the case's line, not at ours.
__unittest = True


def needs(*names):
    """A case's needs beyond its class's."""
    def mark(method):
        method.needs = names
        return method
    return mark


class JudgedCase(unittest.TestCase):
    NEEDS = ()
    ctest_prefix = None
    ctest_separator = "."
    options = argparse.Namespace()
    maxDiff = None

    def setUp(self):
        self.shown = []
        self.failed = False

    def expect(self, ok, what, *screens):
        """ok, recorded as a failure of its own when false."""
        self.show(*screens)
        if not ok:
            self.failed = True
            with self.subTest(what):
                self.fail(what)
        return bool(ok)

    def show(self, *screens):
        """Screens to print under the case's failures, each once; a screen is
        anything with a render() or printable as it is."""
        for s in screens:
            if s is not None and s not in self.shown:
                self.shown.append(s)

    def failure_details(self):
        """More to print when the case failed."""
        return ""

    def tearDown(self):
        if not self.failed and not self._outcome_failed():
            return
        for s in self.shown:
            print(s.render() if hasattr(s, "render") else s)
        details = self.failure_details()
        if details:
            print(details)

    def _outcome_failed(self):
        # A case that stopped on an error or an assertion of its own (not
        # through expect) gets its screens printed too.
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        errors = getattr(result, "errors", []) + getattr(result, "failures", [])
        return any(test is self or getattr(test, "test_case", None) is self for test, _ in errors)


def cases(module):
    """{ctest name: (test id, what it needs)} of the module's JudgedCase
    classes."""
    loader = unittest.TestLoader()
    found = {}
    for value in vars(module).values():
        if isinstance(value, type) and issubclass(value, JudgedCase) and value.ctest_prefix:
            for method in loader.getTestCaseNames(value):
                name = value.ctest_prefix + value.ctest_separator + method[len("test_"):]
                wanted = tuple(value.NEEDS) + getattr(getattr(value, method), "needs", ())
                found[name] = ("%s.%s" % (value.__name__, method), tuple(dict.fromkeys(wanted)))
    return found


def main(module, parser=None):
    """Lists the module's cases or runs one; the exit status."""
    parser = parser or argparse.ArgumentParser()
    named = cases(module)
    parser.add_argument("--list", action="store_true", help="print the names of the cases and stop")
    parser.add_argument("case", nargs="?", choices=sorted(named))
    options = parser.parse_args()
    if options.list:
        for name, (_, wanted) in named.items():
            print(" ".join((name, "needs") + wanted) if wanted else name)
        return 0
    if not options.case:
        parser.error("name a case (--list gives them)")
    JudgedCase.options = options
    suite = unittest.TestLoader().loadTestsFromName(named[options.case][0], module)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1
