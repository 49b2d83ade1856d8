#!/usr/bin/env python3
"""What the page says of the emulator, from package metadata of the shapes
npm allows, and the page written with it, its scripts and style sheets
beside it."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
from tools.page import make_page  # noqa: E402

BASE = {"name": "emulators", "version": "8.4.2"}


class EmulatorWords(unittest.TestCase):
    def test_source_as_the_metadata_gives_it(self):
        for fields, said in [
            ({"repository": {"type": "git", "url": "git+https://github.com/owner/emu.git"},
              "homepage": "https://emu.example"},
             'its metadata gives its source repository as <a href="https://github.com/owner/emu">'
             'https://github.com/owner/emu</a> and its homepage as <a href="https://emu.example">'
             "https://emu.example</a>"),
            ({"repository": "owner/emu"}, 'its source repository as <a href="https://github.com/owner/emu">'),
            ({"repository": "gitlab:owner/emu"}, '<a href="https://gitlab.com/owner/emu">'),
            ({"repository": {"url": "git://github.com/owner/emu.git"}}, '<a href="https://github.com/owner/emu">'),
            ({"repository": {"url": "git+ssh://git@github.com/owner/emu.git"}},
             '<a href="https://github.com/owner/emu">'),
            ({"repository": "git@github.com:owner/emu.git"}, '<a href="https://github.com/owner/emu">'),
            # Nothing a browser opens: the words as they stand, no link.
            ({"repository": {"url": "file:../emu"}}, "its source repository as <code>file:../emu</code>"),
            ({"homepage": "https://emu.example"},
             'its metadata names no source repository, only its homepage, <a href="https://emu.example">'),
            ({}, "its metadata names neither a source repository nor a homepage"),
            ({"repository": {"type": "git"}, "homepage": ""},
             "its metadata names neither a source repository nor a homepage"),
        ]:
            with self.subTest(fields=fields):
                self.assertIn(said, make_page.emulator_parts(dict(BASE, **fields))["source"])

    def test_name_version_and_licence(self):
        for fields, licence in [({"license": "GPL-2.0"}, "GPL-2.0"), ({"license": {"type": "MIT"}}, "MIT"),
                                ({}, "no licence named"), ({"license": "<b>"}, "&lt;b&gt;")]:
            with self.subTest(fields=fields):
                parts = make_page.emulator_parts(dict(BASE, **fields))
                self.assertEqual(parts["licence"], licence)
                self.assertEqual(parts["name and version"], "<code>emulators</code> 8.4.2")

    def test_page_of_the_real_package(self):
        package_json = os.path.join(ROOT, "node_modules", "emulators", "package.json")
        with open(package_json, encoding="utf-8") as f:
            package = json.load(f)
        with tempfile.TemporaryDirectory() as scratch:
            output = os.path.join(scratch, "index.html")
            subprocess.run([sys.executable, os.path.join(ROOT, "tools", "page", "make_page.py"),
                            os.path.join(ROOT, "README.md"), package_json,
                            os.path.join(ROOT, "web", "index.html"), output], check=True)
            with open(output, encoding="utf-8") as f:
                page = f.read()
        self.assertNotIn("<!--", page.split("<body>", 1)[1])
        self.assertIn("<code>emulators</code> %s package (%s," % (package["version"], package["license"]), page)
        self.assertIn('<a href="emulators/LICENSE.txt">its licence</a>', page)
        self.assertIn('source repository as <a href="https://github.com/js-dos/emulators">', page)


# A page folder naming its files in every way the page's files do; the
# second of each pair is what the site gets.
PAGE_FOLDER = {
    "index.html": '<!-- README: what it is --><!-- README: usage table --><!-- emulator: name and version -->'
                  '<!-- emulator: licence --><!-- emulator: source -->'
                  '<link rel="stylesheet" href="look.css"><script src="emulators/emulators.js"></script>'
                  '<script type="module" src="./main.js"></script>',
    "look.css": "@import url(more.css);\n",
    "more.css": "",
    "main.js": 'import { a } from "./a.js";\nnew Worker("worker.js?" + a);\n'
               "navigator.serviceWorker.register('offline.js');\n"
               'fetch("dos/dosbox.conf");\nconst batch = "START.BAT";\n',
    "a.js": "export const a = await import(`./later.js`);\n",
    "later.js": "",
    "worker.js": 'importScripts("helper.js");\n',
    "helper.js": "",
    "offline.js": "",
    # Named by nothing, or only as data: not the page's.
    "unused.js": "",
    "START.BAT": "",
    "dosbox.conf": "",
}


class PageFiles(unittest.TestCase):
    def test_the_files_the_page_loads_go_with_it(self):
        package_json = os.path.join(ROOT, "node_modules", "emulators", "package.json")
        with tempfile.TemporaryDirectory() as scratch:
            source, site = os.path.join(scratch, "web"), os.path.join(scratch, "site")
            os.mkdir(source)
            os.mkdir(site)
            for name, text in PAGE_FOLDER.items():
                with open(os.path.join(source, name), "w", encoding="utf-8") as f:
                    f.write(text)
            subprocess.run([sys.executable, os.path.join(ROOT, "tools", "page", "make_page.py"),
                            os.path.join(ROOT, "README.md"), package_json,
                            os.path.join(source, "index.html"), os.path.join(site, "index.html")], check=True)
            self.assertEqual(sorted(os.listdir(site)),
                             ["a.js", "helper.js", "index.html", "later.js", "look.css", "main.js", "more.css",
                              "offline.js", "worker.js"])


if __name__ == "__main__":
    unittest.main()
