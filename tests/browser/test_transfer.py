#!/usr/bin/env python3
"""What visits to the page cost, and what the page keeps for later: serves
the built site, has drive_transfer.js load the page visit after visit in
one browser profile and judges each. A first visit and a second are judged
by the bytes the server sent (and, in Chromium, by its DevTools' bytes on
the wire); a third by booting with the server answering nothing, as with
the network cut; then the server serves a new release of the site (another
dosbox.conf and index.html): the visit that finds it and the one after must
each get the files of one release only, the one after the new release's,
and the two together cost no more than the changed files and 0.1 MB. Every
visit must reach DOS's prompt, cross-origin isolated. Prints the figures of
each visit.

Before the visit that finds the new release, Chromium's HTTP cache is
emptied (drive_transfer.js), so that only what the service worker kept is
at hand.

browser.ENGINE.transfer.plain-host does the same on a host that sends no
headers of ours (no Cache-Control, no ETag, no cross-origin isolation, so
that is not judged there) over files last modified long ago, as a static
host serving an old checkout does; it still sends the compressed copies, as
nginx's gzip_static does.

    test_transfer.py --list
    test_transfer.py --site build/web --out DIR [--executable PATH] [--node PATH]
                     browser.chromium|firefox|webkit.transfer[.plain-host]

The case leaves what it saw in DIR/ENGINE-transfer[-plain-host].
"""

import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
from tests.browser import page_site  # noqa: E402
from tests.browser import judging  # noqa: E402
from tools.page import make_service_worker  # noqa: E402
from tools.page import web_server  # noqa: E402

FIRST_VISIT_MAX_BYTES = 3_000_000
SECOND_VISIT_MAX_BYTES = 100_000
# Beyond the changed files, for the two visits of a new release.
NEW_RELEASE_EXTRA_MAX_BYTES = 100_000
# When the plain host's files were last modified: a browser may take a copy
# of one as fresh for a tenth of its age.
PLAIN_HOST_MTIME = 1_577_836_800  # 2020-01-01
DRIVER_TIMEOUT_S = 300
QUIET_S = 2.0
QUIET_LIMIT_S = 15.0
WORKER_TEMPLATE = os.path.join(HERE, "..", "..", "web", "service-worker.js")
RELEASE_MARK = b'<meta name="release-mark" content="">'
EMULATOR_BUILDS = ("emulators/wdosbox-x-jspi", "emulators/wdosbox-x")
CHANGED = ("index.html", os.path.join("dos", "dosbox.conf"), "service-worker.js")

# (name, what the server does, whether the files are digested); each visit
# navigates the same tab, as a reload does.
VISITS = [
    ("first", "serve", False),
    ("second", "serve", False),
    ("offline", "cut", False),
    ("new release found", "new release", True),
    ("after the new release", "new release", True),
]


def smallest_copy(site, wasm):
    """The fewest bytes the engine's WebAssembly can come in: a first visit
    counted as less missed it."""
    path = os.path.join(site, wasm)
    return min(os.path.getsize(p) for p in (path, path + ".gz", path + ".br") if os.path.exists(p))


def new_release(site, scratch):
    """A copy of the site with two files changed and its worker made
    again, as the next build would."""
    copy = os.path.join(scratch, "release-2")
    shutil.copytree(site, copy)
    for name in ("index.html", "service-worker.js"):
        for suffix in (".gz", ".br"):
            if os.path.exists(os.path.join(copy, name + suffix)):
                os.remove(os.path.join(copy, name + suffix))
    with open(os.path.join(copy, "index.html"), "rb") as f:
        page = f.read()
    with open(os.path.join(copy, "index.html"), "wb") as f:
        f.write(page.replace(b"<head>", b"<head>\n" + RELEASE_MARK, 1))
    with open(os.path.join(copy, "dos", "dosbox.conf"), "ab") as f:
        f.write(b"# the next release\n")
    subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "tools", "page", "make_service_worker.py"),
                    WORKER_TEMPLATE, copy], check=True)
    # Later than the built files by more than Last-Modified's whole second:
    # Chromium asks for its worker's script with If-Modified-Since alone, and
    # a file written in the same second as the one it has would get a 304.
    later = max(os.stat(os.path.join(site, name)).st_mtime for name in CHANGED) + 2
    for name in CHANGED:
        os.utime(os.path.join(copy, name), (later, later))
    return copy


def changed_bytes(site):
    """What the changed files of a new release weigh as they are served."""
    return sum(os.path.getsize(os.path.join(site, name)) for name in CHANGED)


def old_copy(site, scratch):
    """A copy of the site with every file last modified long ago."""
    copy = os.path.join(scratch, "release-1")
    shutil.copytree(site, copy)
    for folder, _, names in os.walk(copy):
        for name in names:
            os.utime(os.path.join(folder, name), (PLAIN_HOST_MTIME, PLAIN_HOST_MTIME))
    return copy


def header_less(server):
    """A wrap for page_site.served(..., plain_host=True), which leaves out
    cross-origin isolation: the server sends no Cache-Control and no ETag
    either, the other headers the site asks a host for."""
    made = server.RequestHandlerClass

    class HeaderLess(made):
        def send_header(self, name, value):
            if name.lower() not in ("cache-control", "etag"):
                super().send_header(name, value)

    server.RequestHandlerClass = HeaderLess


def release_files(site, wasm):
    """The files a visit in this engine uses, by their SHA-256: all but the
    other emulator build's."""
    own = wasm[:-len(".wasm")]
    return {path: digest for path, digest in make_service_worker.site_files(site).items()
            if not path.startswith(EMULATOR_BUILDS) or path.rsplit(".", 1)[0] == own}


def cutting(state):
    """A wrap for page_site.served: while state["cut"], every connection is
    closed unanswered, as when the network is down; one the browser kept
    open from a visit before is closed at its next request."""
    def wrap(server):
        made = server.RequestHandlerClass

        class Cut(made):
            def handle_one_request(self):
                if state["cut"]:
                    self.close_connection = True
                else:
                    super().handle_one_request()

        server.RequestHandlerClass = Cut
    return wrap


def quiet(server):
    """Once the server has sent nothing for a while: Chromium looks for a
    new service worker of its own about a second after the page's last
    fetch through the one it has, which can come just as the driver says a
    visit is done, and belongs to that visit."""
    last, since = server.sent_bytes, time.monotonic()
    limit = since + QUIET_LIMIT_S
    while time.monotonic() - since < QUIET_S and time.monotonic() < limit:
        time.sleep(0.05)
        if server.sent_bytes != last:
            last, since = server.sent_bytes, time.monotonic()


def run_driver(case, out, base, proxy, env, server, state, sites):
    """The driver's exit status (None if killed), what it said, and the
    server's count of bytes sent for each visit."""
    driver = os.path.join(HERE, "drive_transfer.js")
    process = subprocess.Popen([case.options.node, driver, case.engine, base, out, case.executable]
                               + ([proxy] if proxy else []),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=env, text=True)
    said = queue.Queue()
    threading.Thread(target=lambda: [said.put(line) for line in process.stdout] + [said.put(None)],
                     daemon=True).start()
    output, sent = [], []
    plans = iter(VISITS)

    def next_visit():
        plan = next(plans, None)
        if plan is None:
            process.stdin.close()
            return
        _, serving, digested = plan
        state["cut"] = serving == "cut"
        server.site = web_server.Site(sites["new"] if serving == "new release" else sites["old"])
        paths = sorted(set(sites["files old"]) | set(sites["files new"])) if digested else None
        found = plan[0] == "new release found"
        process.stdin.write(json.dumps({"digests": paths, "newRelease": found}) + "\n")
        process.stdin.flush()

    next_visit()
    counted = server.sent_bytes
    deadline = time.monotonic() + DRIVER_TIMEOUT_S
    while True:
        try:
            line = said.get(timeout=max(0.1, deadline - time.monotonic()))
        except queue.Empty:
            process.kill()
            process.wait()
            return None, "".join(output) + "\n*** killed after %d s" % DRIVER_TIMEOUT_S, sent
        if line is None:
            break
        output.append(line)
        if line.startswith("visit ") and line.rstrip().endswith(" done"):
            quiet(server)
            sent.append(server.sent_bytes - counted)
            counted = server.sent_bytes
            next_visit()
    return process.wait(), "".join(output), sent


def judge_files(checks, digested, name, sites):
    """A visit's digests: every file of one release, the document included,
    and of the new one after it was found."""
    if not checks.expect(digested is not None, "%s: no files digested" % name):
        return
    got, marked = digested["files"], digested["marked"]
    old = all(got.get(p) == d for p, d in sites["files old"].items()) and not marked
    new = all(got.get(p) == d for p, d in sites["files new"].items()) and marked
    if name == "after the new release":
        checks.expect(new, "%s: not all files of the new release (old ones: %s)"
                      % (name, ", ".join(sorted(p for p, d in sites["files old"].items()
                                                if got.get(p) == d and sites["files new"][p] != d)) or "none"))
    else:
        checks.expect(old or new, "%s: a mix of releases: %s" % (name, json.dumps(got, sort_keys=True)))


class TransferCase(judging.BrowserCase):
    NEEDS = ("site",)
    # Whether the server sends none of the headers the site asks a host
    # for, as a plain static host.
    plain = False

    def run_case(self, name):
        plain = self.plain
        wasm = page_site.ENGINES[self.engine][1]
        out = self.out(self.engine + "-transfer" + ("-" + name if plain else ""))
        servers = []
        state = {"cut": False}
        with tempfile.TemporaryDirectory(prefix="clock-release-") as scratch:
            old = old_copy(self.options.site, scratch) if plain else self.options.site
            sites = {"old": old, "new": new_release(old, scratch)}
            sites["files old"] = release_files(sites["old"], wasm)
            sites["files new"] = release_files(sites["new"], wasm)
            new_release_max = changed_bytes(sites["new"]) + NEW_RELEASE_EXTRA_MAX_BYTES

            def wrap(server):
                cutting(state)(server)
                if plain:
                    header_less(server)

            with page_site.served(old, self.engine, wrap, servers=servers, plain_host=plain) as (base, _, proxy, env):
                status, output, sent = run_driver(self, out, base, proxy, env, servers[0], state, sites)
        self.driven(output)
        if status == judging.ENGINE_DID_NOT_START:
            self.fail(output.strip().splitlines()[-1])

        self.expect(status == 0, "the driver ended with %s" % status)
        visits = []
        if os.path.exists(os.path.join(out, "visits.json")):
            with open(os.path.join(out, "visits.json")) as f:
                visits = json.load(f)
        self.expect(len(visits) == len(VISITS) and len(sent) == len(VISITS),
                    "%d visits recorded and %d counted by the server, not %d" % (len(visits), len(sent), len(VISITS)))
        least = smallest_copy(self.options.site, wasm)
        limits = {"first": FIRST_VISIT_MAX_BYTES, "second": SECOND_VISIT_MAX_BYTES, "offline": 0}
        for visit, server_bytes, (what, _, digested) in zip(visits, sent, VISITS):
            wire, prompt, worker = visit["wireBytes"], visit["prompt"], visit["worker"]
            frame = "%s%s ms" % ("<= " if visit["frameBeforePoll"] else "", visit["firstFrameMs"])
            print("%s visit: %s bytes on the wire, %s sent by the server; first frame %s, prompt %s ms; "
                  "service worker %s"
                  % (what, "unmeasured" if wire is None else "{:,}".format(wire), "{:,}".format(server_bytes),
                     frame, prompt["ms"], json.dumps(worker)))
            self.expect(prompt["reached"], "%s visit: DOS did not reach its prompt: %s" % (what, prompt["error"]))
            # Only a page that came under the old release as the new one took
            # over has cause to load itself again.
            self.expect(not visit.get("reloaded") or what == "after the new release",
                        "%s visit: the page loaded itself again" % what)
            if self.expect(worker is not None and not worker.get("error"),
                           "%s visit: service worker: %s" % (what, worker and worker["error"])):
                self.expect(what == "first" or worker["controlled"],
                            "%s visit: no service worker controlled the page" % what)
            # DOSBox-X's usual build takes MORE's keys through shared memory,
            # which only a cross-origin isolated page has: from the cache too.
            # On a plain host the service worker isolates the pages it
            # serves; only WebKit's build needs that of the first visit too.
            self.expect((plain and self.engine != "webkit") or visit.get("isolated") is True,
                        "%s visit: the page is not cross-origin isolated" % what)
            if digested:
                judge_files(self, visit["files"], what, sites)
            if what not in limits:
                continue
            figures = [("sent by the server", server_bytes)]
            if self.engine == "chromium" and what != "offline":
                if self.expect(wire is not None, "%s visit: Chromium's DevTools gave no bytes on the wire" % what):
                    figures.append(("on the wire", wire))
            for counted, count in figures:
                self.expect(count <= limits[what],
                            "%s visit: %d bytes %s, more than %d" % (what, count, counted, limits[what]))
                if what == "first":
                    self.expect(count >= least, "first visit: %d bytes %s, fewer than %s's smallest copy (%d): "
                                "the count missed it" % (count, counted, wasm, least))
        if len(sent) == len(VISITS):
            release_bytes = sum(count for count, (what, serving, _) in zip(sent, VISITS) if serving == "new release")
            print("the new release: {:,} bytes sent by the server".format(release_bytes))
            self.expect(release_bytes <= new_release_max, "the new release: %d bytes sent by the server, more than "
                        "the changed files and %d (%d)" % (release_bytes, NEW_RELEASE_EXTRA_MAX_BYTES,
                                                           new_release_max))
        for line in judging.read_lines(os.path.join(out, "problems.txt")) or []:
            self.expect(False, "the page reported %s" % line)


class PlainHostTransferCase(TransferCase):
    plain = True


judging.per_engine(TransferCase, globals(), names=lambda engine: ["transfer"])
judging.per_engine(PlainHostTransferCase, globals(), prefix=".transfer", names=lambda engine: ["plain-host"])


if __name__ == "__main__":
    sys.exit(judging.main(sys.modules[__name__]))
