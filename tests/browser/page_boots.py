#!/usr/bin/env python3
"""Boots the built page COUNT times in one browser engine, each time in a
fresh browser, serving the site itself, and prints what boot_page.js says;
with --idle instead, boots it once and prints what idle_page.js measures.

    page_boots.py ENGINE COUNT --site build/web [--node PATH]
    page_boots.py ENGINE --idle --site build/web [--node PATH]

ENGINE: chromium, chromium-nojspi (Chromium without JavaScript Promise
Integration), firefox or webkit.
"""

import argparse
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
from tests.browser import page_site  # noqa: E402

# Each engine, and Chromium without JavaScript Promise Integration.
VARIANTS = dict({engine: engine for engine in page_site.ENGINES}, **{"chromium-nojspi": "chromium"})


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("engine", choices=list(VARIANTS))
    parser.add_argument("count", type=int, nargs="?")
    parser.add_argument("--idle", action="store_true")
    parser.add_argument("--site", required=True)
    parser.add_argument("--node", default="node")
    args = parser.parse_args()
    if (args.count is None) != args.idle:
        parser.error("give COUNT or --idle")
    if not os.path.exists(os.path.join(args.site, "index.html")):
        print("no %s/index.html: the page was not built" % args.site, file=sys.stderr)
        return 1
    engine = VARIANTS[args.engine]
    program = page_site.ENGINES[engine][0]
    try:
        with page_site.served(args.site, engine) as (base, _, proxy, env):
            if args.idle:
                command = [args.node, os.path.join(HERE, "idle_page.js"), args.engine, base, program]
            else:
                command = [args.node, os.path.join(HERE, "boot_page.js"), args.engine, base, program, str(args.count)]
            return subprocess.run(command + ([proxy] if proxy else []), stdin=subprocess.DEVNULL,
                                  env=env).returncode
    except RuntimeError as e:
        print(str(e).splitlines()[0], file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
