#!/usr/bin/env python3
"""Writes the site's service worker: the template with the release of the
site written in, every file's SHA-256 and a name for the release made from
them, so that any change to any file makes a new release.

    make_service_worker.py TEMPLATE.js SITE

Writes SITE/service-worker.js. Run it once the site holds its files and
before they are compressed: the compressed copies are not files of the site
of their own, and the worker is not one of the files it keeps.
"""

import hashlib
import json
import os
import sys

WORKER = "service-worker.js"
MARK = "const RELEASE = {};"
COMPRESSED_COPIES = (".gz", ".br")
RELEASE_NAME_CHARS = 16


def site_files(site):
    """{path inside the site, with "/": SHA-256 in hex}, in a stable order."""
    files = {}
    for folder, folders, names in os.walk(site):
        folders.sort()
        for name in sorted(names):
            path = os.path.relpath(os.path.join(folder, name), site).replace(os.sep, "/")
            if path == WORKER or path.endswith(COMPRESSED_COPIES):
                continue
            with open(os.path.join(folder, name), "rb") as f:
                files[path] = hashlib.sha256(f.read()).hexdigest()
    return files


def release(site):
    files = site_files(site)
    name = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()[:RELEASE_NAME_CHARS]
    return {"name": name, "files": files}


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    template, site = sys.argv[1:]
    with open(template, encoding="utf-8") as f:
        text = f.read()
    if text.count(MARK) != 1:
        print("%s: no single line %r to write the release into" % (template, MARK), file=sys.stderr)
        return 1
    written = "const RELEASE = %s;" % json.dumps(release(site), indent=1, sort_keys=True)
    with open(os.path.join(site, WORKER), "w", encoding="utf-8") as f:
        f.write(text.replace(MARK, written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
