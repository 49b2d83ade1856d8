#!/usr/bin/env python3
"""The service worker as the build writes it: with the messages the page
shares with it written in, and refused while it or the page spells one of
their tags itself."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
from tools.page import make_service_worker  # noqa: E402

WEB = os.path.join(ROOT, "web")
TEMPLATE = os.path.join(WEB, "service-worker.js")
MAKE = os.path.join(ROOT, "tools", "page", "make_service_worker.py")

with open(os.path.join(WEB, make_service_worker.MESSAGES), encoding="utf-8") as f:
    TAGS = make_service_worker.message_tags(f.read())

# The built worker run with just enough of a worker's globals to take a
# message: a new release's answers TAKE_OVER on the port with its cache.
TAKE_OVER_ANSWER = r"""
const vm = require("vm");
const fs = require("fs");
const listeners = {};
const self = { location: { href: "https://site/service-worker.js?build=x" },
               registration: { scope: "https://site/" },
               addEventListener: (type, listener) => { listeners[type] = listener; } };
vm.runInNewContext(fs.readFileSync(process.argv[1], "utf-8"), { self, URL, importScripts: () => {
    throw new Error("the worker imports a script");
} });
listeners.message({ data: self.releaseMessages.TAKE_OVER, ports: [{ postMessage: (m) => console.log(m) }] });
"""


def build(template, site):
    return subprocess.run([sys.executable, MAKE, template, site], capture_output=True, text=True)


class Messages(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.site = os.path.join(self.scratch, "site")
        os.mkdir(self.site)
        shutil.copy(os.path.join(WEB, make_service_worker.MESSAGES), self.site)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def test_the_built_worker_answers_by_the_shared_tags(self):
        made = build(TEMPLATE, self.site)
        self.assertEqual(made.returncode, 0, made.stderr)
        worker = os.path.join(self.site, make_service_worker.WORKER)
        with open(worker, encoding="utf-8") as f:
            self.assertNotIn("importScripts(", f.read())
        ran = subprocess.run(["node", "-e", TAKE_OVER_ANSWER, worker], capture_output=True, text=True)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        release = make_service_worker.release(self.site)["name"]
        self.assertEqual(ran.stdout.strip(), "clock-release-" + release)

    def test_a_worker_that_spells_a_tag_itself_is_refused(self):
        with open(TEMPLATE, encoding="utf-8") as f:
            text = f.read()
        # Where the template takes each tag, as it might have spelt it there.
        for use, name in [("event.data === BOOTED", "BOOTED"), ("postMessage(OF_NEW_RELEASE)", "OF_NEW_RELEASE"),
                          ("postMessage(TAKE_OVER,", "TAKE_OVER"), ("event.data === NOW", "NOW")]:
            tag = TAGS[name]
            with self.subTest(tag=tag):
                self.assertTrue(use in text, use)
                template = os.path.join(self.scratch, "service-worker.js")
                with open(template, "w", encoding="utf-8") as f:
                    f.write(text.replace(use, use.replace(name, '"%s"' % tag), 1))
                made = build(template, self.site)
                self.assertEqual(made.returncode, 1)
                self.assertIn(repr(tag), made.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.site, make_service_worker.WORKER)))

    def test_the_page_spells_no_tag_itself(self):
        with open(os.path.join(WEB, "site-cache.js"), encoding="utf-8") as f:
            self.assertEqual(make_service_worker.spelt_tags(f.read(), TAGS.values()), [])


if __name__ == "__main__":
    unittest.main()
