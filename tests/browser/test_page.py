#!/usr/bin/env python3
"""The browser page end to end in each browser engine: serves the built site
on 127.0.0.1, has drive_page.js open it in that engine and type at its DOS
prompt, and judges the screens SNAP.COM wrote there, every request the
engine made and the page's errors.

    test_page.py --list
    test_page.py --site build/web --snap SNAP.COM --out DIR [--executable PATH] [--node PATH]
                 browser.chromium|firefox|webkit.page

The case leaves what it saw in DIR/ENGINE.
"""

import json
import os
import sys
import urllib.parse

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
from tools.dosbox import snapshot  # noqa: E402
from tests.browser import page_site  # noqa: E402
from tests.browser import judging  # noqa: E402
from tests.browser.judging import read_lines, screen_lines  # noqa: E402

DRIVER_TIMEOUT_S = 240
DRIVE_C = {"CLOCK.EXE", "CLOCK.TXT", "CLOCKRU.TXT"}
CLOCK_COLUMN, CLOCK_ROW = 73, 1
# The clock is drawn every second, a tick after the second counts.
CLOCK_SLACK_S = 1.5
# Against this machine's clock: the same, and the time between the page
# handing each command's Enter to DOS and SNAP.COM's start.
HOST_SLACK_S = 2
TICKS_PER_S = 1193182 / 65536


# What each screen was typed as, for a failure's message.
TYPED = {"S1.BIN": "SNAP 20 S1.BIN, after RESCAN, with no click on the page first",
         "S2.BIN": "SNAP 91 $-2.BIN, with Shift held for $",
         "S3.BIN": "SNAP 1 S3.BIN, after CLOCK 80 1 1"}


def load(checks, out, name):
    path = os.path.join(out, name)
    if not checks.expect(os.path.exists(path), "%s was not fetched from the page's drive C: (typed as %s)"
                         % (name, TYPED[name])):
        return None
    return snapshot.Snapshot.load(path)


def clock_seconds(checks, snap):
    """The clock's time at its place, or None after saying what is wrong."""
    text = snap.text(CLOCK_COLUMN, CLOCK_ROW, 8)
    if not checks.expect(snapshot.CLOCK_PATTERN.fullmatch(text) is not None,
                         "%s: no clock at column %d, row %d (%r there; clocks found: %s)"
                         % (snap.name, CLOCK_COLUMN, CLOCK_ROW, text, snapshot.find_clocks(snap)), snap):
        return None
    seconds = snapshot.seconds_of_clock(text)
    checks.expect(seconds < snapshot.SECONDS_PER_DAY, "%s: %s is no time of day" % (snap.name, text), snap)
    off = snapshot.day_difference(seconds, snap.seconds_of_day())
    checks.expect(abs(off) <= CLOCK_SLACK_S,
                  "%s: the clock shows %s, %.1f s off the BIOS time" % (snap.name, text, off), snap)
    return seconds


def judge_against_host(checks, out, snap, shown):
    """How far the clock went on from the start screen to the later one,
    against this machine's clock, with DOS idle at its prompt between them.
    DOS's own time keeps step with CLOCK's ticks: only this shows ticks
    that the emulator never ran."""
    with open(os.path.join(out, "typed.json")) as f:
        typed = json.load(f)
    if not checks.expect(all(typed[name]["typedAt"] is not None for name in ("S1.BIN", "S2.BIN")),
                         "the page handed no Enter on to DOS for a SNAP command it ran: %s" % typed):
        return
    taken = [typed[name]["typedAt"] / 1000 + typed[name]["snapTicks"] / TICKS_PER_S for name in ("S1.BIN", "S2.BIN")]
    passed = taken[1] - taken[0]
    checks.expect(abs(shown - passed) <= HOST_SLACK_S, "with DOS idle at its prompt the clock went on %d s while "
                  "this machine's clock went on %.1f s" % (shown, passed), snap)


def judge_start_screen(checks, snap):
    """What the page ran at the start: CLOCK 73 1 1, then DIR of C:."""
    lines = screen_lines(snap)
    checks.expect(lines[0].startswith("C:\\>CLOCK 73 1 1") and lines[1] == "C:\\>DIR",
                  "the start commands are not CLOCK 73 1 1 and DIR", snap)
    try:
        first = next(i for i, line in enumerate(lines) if line.strip() == "Directory of C:\\") + 1
        last = next(i for i in range(first, len(lines)) if "File(s)" in lines[i])
    except StopIteration:
        checks.expect(False, "no listing of C: on the start screen", snap)
        return
    names = {"%s.%s" % (line[:8].strip(), line[9:12].strip())
             for line in lines[first:last] if line and not line.startswith(".")}
    checks.expect(names == DRIVE_C, "drive C: holds %s, not only %s" % (sorted(names), sorted(DRIVE_C)), snap)


# A region's roles that make it live, and how: a screen reader waits for a
# pause (polite) or breaks in (assertive).
LIVE_ROLES = {"status": "polite", "log": "polite", "alert": "assertive"}


def judge_status_line(checks, out):
    """The status line is announced as it changes: it lies in a live region."""
    path = os.path.join(out, "status.json")
    if not checks.expect(os.path.exists(path), "the browser driver did not look at the status line"):
        return
    with open(path) as f:
        seen = json.load(f)
    checks.expect((seen["text"] or "").startswith("DOS is running"),
                  "the status line says %r at the prompt" % seen["text"])
    live = seen["live"] or LIVE_ROLES.get(seen["role"], "off")
    checks.expect(live in ("polite", "assertive"),
                  "the status line is in no live region (nearest with a role or aria-live: %r, role %r, "
                  "aria-live %r): screen readers do not announce it" % (seen["region"], seen["role"], seen["live"]))


def judge_requests(checks, urls, fetched, base, wasm):
    """urls: all the engine reported and the server saw; fetched: what the
    server saw alone, the proxy included."""
    for url in urls:
        if url.startswith("data:"):
            continue  # the data are in the URL: nothing is fetched
        # A blob: URL is named after the origin that made it.
        inner = url[len("blob:"):] if url.startswith("blob:") else url
        checks.expect(urllib.parse.urlsplit(inner).hostname == "127.0.0.1",
                      "a request left 127.0.0.1: %s" % url)
    # An empty or partial log would pass the check above: the page itself
    # and the worker's WebAssembly, the build this engine should take, must
    # have been fetched.
    for needed in (base, base + wasm):
        checks.expect(needed in fetched, "%s was not fetched from the server" % needed)
    return len(urls)


class PageCase(judging.BrowserCase):
    def test_page(self):
        wasm = page_site.ENGINES[self.engine][1]
        out = self.out(self.engine)
        with page_site.served(self.options.site, self.engine) as (base, fetched, proxy, env):
            status = self.drive([self.options.node, os.path.join(HERE, "drive_page.js"), self.engine, base,
                                 self.options.snap, out, self.executable] + ([proxy] if proxy else []),
                                env, DRIVER_TIMEOUT_S)
        with open(os.path.join(out, "served.txt"), "w") as f:
            f.write("".join(url + "\n" for url in fetched))

        self.expect(status == 0, "the browser driver ended with %s" % status)
        reported = read_lines(os.path.join(out, "requests.txt"))
        # An engine behind the proxy reports no requests: the server's record
        # is all.
        self.expect(reported is not None or proxy is not None, "the browser driver wrote no request log")
        count = judge_requests(self, (reported or []) + fetched, fetched, base, wasm)
        self.judge_problems(out)
        judge_status_line(self, out)

        start, later, rejected = (load(self, out, name) for name in ("S1.BIN", "S2.BIN", "S3.BIN"))
        first = second = None
        if start is not None:
            judge_start_screen(self, start)
            first = clock_seconds(self, start)
        if later is not None:
            second = clock_seconds(self, later)
            if first is not None and second is not None:
                shown = snapshot.day_difference(second, first)
                passed = snapshot.day_difference(later.seconds_of_day(), start.seconds_of_day())
                self.expect(shown >= 4 and abs(shown - passed) <= CLOCK_SLACK_S,
                            "the clock went on %d s while %.1f s passed" % (shown, passed), later)
                judge_against_host(self, out, later, shown)
        if rejected is not None:
            self.rejection(rejected, "CLOCK 80 1 1", 1)
        png = os.path.join(out, "page.png")
        magic = b""
        if os.path.exists(png):
            with open(png, "rb") as f:
                magic = f.read(8)
        self.expect(magic == b"\x89PNG\r\n\x1a\n", "no PNG of the page in %s" % png)
        print("%d requests in the engine's and the server's records, all to 127.0.0.1 checked; picture in %s"
              % (count, png))


judging.per_engine(PageCase, globals())


if __name__ == "__main__":
    sys.exit(judging.main(sys.modules[__name__]))
