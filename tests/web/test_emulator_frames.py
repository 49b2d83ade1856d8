#!/usr/bin/env python3
"""Which functions of the emulator's usual build a sleep may unwind, as
tools/page/emulator_frames.py reads them from the WebAssembly in node_modules,
named by the build's .symbols file: the stacks the page depends on must
read as they do in the browser, and the built site must hold this build's
reading."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
from tools.page import emulator_frames  # noqa: E402

DIST = os.path.join(ROOT, "node_modules", "emulators", "dist")
TOOL = os.path.join(ROOT, "tools", "page", "emulator_frames.py")
# The built site: CMake names it.
SITE_FRAMES = os.path.join(os.environ.get("CLOCK_WEB_SITE", os.path.join(ROOT, "build", "web")),
                           "emulators", "wdosbox-x.frames.js")


def read(name, mode="rb"):
    with open(os.path.join(DIST, name), mode) as f:
        return f.read()


class Frames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        names = emulator_frames.symbols(read("wdosbox-x.js.symbols", "r"))
        cls.windable = {names[index] for index in emulator_frames.windable(read("wdosbox-x.wasm"))}

    def test_stacks_as_seen_in_the_browser(self):
        # The prompt's wait for a key, which sleeps and winds up again; and
        # MORE's, which trapped when it slept.
        for name, windable in [
            ("asyncify_sleep", True),
            ("Normal_Loop()", True),
            ("device_CON::Read(unsigned char*, unsigned short*)", True),
            ("DOS_Shell::Run()", True),
            ("runRuntime", True),
            ("DOS_Shell::CMD_MORE(char*)", False),
            ("PAUSED()", False),
        ]:
            with self.subTest(name=name):
                self.assertEqual(name in self.windable, windable)

    def test_a_build_without_asyncify_is_refused(self):
        # The build for JavaScript Promise Integration unwinds nothing.
        with tempfile.TemporaryDirectory() as scratch:
            done = subprocess.run([sys.executable, TOOL, os.path.join(DIST, "wdosbox-x-jspi.wasm"),
                                   os.path.join(DIST, "wdosbox-x-jspi.js.symbols"), os.path.join(scratch, "f.js")],
                                  capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("not an Asyncify build", done.stderr)

    def test_the_site_holds_this_builds_reading(self):
        with tempfile.TemporaryDirectory() as scratch:
            fresh = os.path.join(scratch, "f.js")
            subprocess.run([sys.executable, TOOL, os.path.join(DIST, "wdosbox-x.wasm"),
                            os.path.join(DIST, "wdosbox-x.js.symbols"), fresh], check=True)
            with open(fresh) as f, open(SITE_FRAMES) as g:
                self.assertEqual(f.read(), g.read())


if __name__ == "__main__":
    unittest.main()
