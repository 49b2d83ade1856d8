#!/usr/bin/env python3
"""What a first and a second visit to the page cost: serves the built site,
has drive_transfer.js load the page twice in one browser profile, and
judges the bytes of each visit, counted by the server and, in Chromium,
by its DevTools from the bytes on the wire, and that both visits reached
DOS's prompt. Prints the times of the first frame and of the prompt.

    test_transfer.py --engine chromium|firefox|webkit --site build/web --out DIR
                     [--executable PATH] [--node PATH]

Registered for Chromium alone: only its DevTools give the bytes on the
wire. The other engines run it by hand, judged by the server's count.
"""

import argparse
import json
import os
import queue
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
import page_site  # noqa: E402
from judging import emptied, engine_failed, page_built, report  # noqa: E402

FIRST_VISIT_MAX_BYTES = 3_000_000
SECOND_VISIT_MAX_BYTES = 300_000
DRIVER_TIMEOUT_S = 200


def smallest_copy(site, wasm):
    """The fewest bytes the engine's WebAssembly can come in: a first visit
    counted as less missed it."""
    path = os.path.join(site, wasm)
    return min(os.path.getsize(p) for p in (path, path + ".gz", path + ".br") if os.path.exists(p))


def run_driver(args, base, proxy, env, server):
    """The driver's exit status (None if killed), what it said, and the
    server's count of bytes sent for each visit."""
    driver = os.path.join(HERE, "drive_transfer.js")
    process = subprocess.Popen([args.node, driver, args.engine, base, args.out, args.executable]
                               + ([proxy] if proxy else []),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=env, text=True)
    said = queue.Queue()
    threading.Thread(target=lambda: [said.put(line) for line in process.stdout] + [said.put(None)],
                     daemon=True).start()
    output, sent = [], []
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
            sent.append(server.sent_bytes - counted)
            counted = server.sent_bytes
            process.stdin.write("\n")
            process.stdin.flush()
    return process.wait(), "".join(output), sent


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    args = page_site.engine_arguments(parser, snap=False)
    wasm = page_site.ENGINES[args.engine][1]
    name = "browser.%s.transfer" % args.engine
    if not page_built(args.site, name):
        return 1
    emptied(args.out)

    servers = []
    try:
        with page_site.served(args.site, args.engine, servers=servers) as (base, _, proxy, env):
            status, output, sent = run_driver(args, base, proxy, env, servers[0])
    except RuntimeError as e:
        print("%s: FAILED: %s" % (name, str(e).splitlines()[0]))
        return 1
    if engine_failed(name, status, output):
        return 1
    print(output.rstrip())

    failures = []
    if status != 0:
        failures.append("the driver ended with %s" % status)
    visits = []
    if os.path.exists(os.path.join(args.out, "visits.json")):
        with open(os.path.join(args.out, "visits.json")) as f:
            visits = json.load(f)
    if len(visits) != 2 or len(sent) != 2:
        failures.append("%d visits recorded and %d counted by the server, not 2" % (len(visits), len(sent)))
    least = smallest_copy(args.site, wasm)
    for visit, server_bytes, limit in zip(visits, sent, (FIRST_VISIT_MAX_BYTES, SECOND_VISIT_MAX_BYTES)):
        number, wire, prompt = visit["visit"], visit["wireBytes"], visit["prompt"]
        frame = "%s%s ms" % ("<= " if visit["frameBeforePoll"] else "", visit["firstFrameMs"])
        print("%s: visit %d: %s bytes on the wire, %s sent by the server; first frame %s, prompt %s ms"
              % (name, number, "unmeasured" if wire is None else "{:,}".format(wire), "{:,}".format(server_bytes),
                 frame, prompt["ms"]))
        if not prompt["reached"]:
            failures.append("visit %d: DOS did not reach its prompt: %s" % (number, prompt["error"]))
        figures = [("sent by the server", server_bytes)]
        if args.engine == "chromium":
            if wire is None:
                failures.append("visit %d: Chromium's DevTools gave no bytes on the wire" % number)
            else:
                figures.append(("on the wire", wire))
        for what, count in figures:
            if count > limit:
                failures.append("visit %d: %d bytes %s, more than %d" % (number, count, what, limit))
            if number == 1 and count < least:
                failures.append("visit 1: %d bytes %s, fewer than %s's smallest copy (%d): the count missed it"
                                % (count, what, wasm, least))
    problems = os.path.join(args.out, "problems.txt")
    if os.path.exists(problems):
        with open(problems) as f:
            failures += ["the page reported %s" % line for line in f.read().splitlines() if line]

    return report(name, failures)


if __name__ == "__main__":
    sys.exit(main())
