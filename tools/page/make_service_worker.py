#!/usr/bin/env python3
"""Writes the site's service worker: the template with the release of the
site written in, every file's SHA-256 and a name for the release made from
them, so that any change to any file makes a new release; and with the
messages it shares with the page written in where the template imports
them: the site's release-messages.js, the copy that the page loads.

    make_service_worker.py TEMPLATE.js SITE

Writes SITE/service-worker.js. Run it once the site holds its files and
before they are compressed: the compressed copies are not files of the site
of their own, and the worker is not one of the files it keeps.
"""

import hashlib
import json
import os
import re
import sys

WORKER = "service-worker.js"
MARK = "const RELEASE = {};"
# Written in, not imported: the worker stays the one file that a browser
# fetches and compares for a new release, with nothing more to fetch as it
# installs (the only time a worker may import a script).
MESSAGES = "release-messages.js"
MESSAGES_MARK = 'importScripts("%s");' % MESSAGES
MESSAGE_TAG = re.compile(r'^\s*([A-Z_]+): ("[^"\\]*"),$', re.MULTILINE)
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


def message_tags(shared):
    """{name: tag} of those that release-messages.js's text defines."""
    return {name: json.loads(tag) for name, tag in MESSAGE_TAG.findall(shared)}


def spelt_tags(text, tags):
    """Those of tags that a script's text spells in quotes of its own: they
    would part from the shared ones unnoticed."""
    return [tag for tag in tags if re.search(r"""(["'`])%s\1""" % re.escape(tag), text)]


def messages(template, text, site):
    """The template with the shared messages written in, or an error."""
    with open(os.path.join(site, MESSAGES), encoding="utf-8") as f:
        shared = f.read()
    tags = message_tags(shared)
    if not tags:
        return None, "%s: no message tags" % MESSAGES
    if text.count(MESSAGES_MARK) != 1:
        return None, "%s: no single line %r to write the messages into" % (template, MESSAGES_MARK)
    spelt = spelt_tags(text, tags.values())
    if spelt:
        return None, "%s spells tags of %s itself: %s" % (template, MESSAGES, ", ".join(map(repr, spelt)))
    return text.replace(MESSAGES_MARK, shared.strip()), None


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
    text, error = messages(template, text, site)
    if error:
        print(error, file=sys.stderr)
        return 1
    written = "const RELEASE = %s;" % json.dumps(release(site), indent=1, sort_keys=True)
    with open(os.path.join(site, WORKER), "w", encoding="utf-8") as f:
        f.write(text.replace(MARK, written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
