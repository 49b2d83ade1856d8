#!/usr/bin/env python3
"""Writes NAME.gz, and NAME.br with a brotli program, beside every file of a
site that they make smaller, for a server to send to a browser that accepts
them.

    precompress.py SITE CACHE [--brotli PATH] [--zopfli PATH]

With a zopfli program the gzip copies are made by it: the emulator's
WebAssembly comes out about 90 KB smaller than gzip's best, which matters to
a browser that takes no brotli (WebKitGTK). The same bytes always give the
same copies: the gzip header holds no name and no time. CACHE keeps the copies by the content's hash, so that a rebuild of
the site does not compress the emulator again (brotli's best level takes
about 20 s on it); entries this run did not use are removed.
"""

import argparse
import concurrent.futures
import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

# Below this a response's headers outweigh what compression saves.
MIN_SIZE_BYTES = 1024
ALREADY_COMPRESSED = (".gz", ".br", ".zip", ".png")


# One iteration: more took minutes on the emulator and saved under 1 %.
ZOPFLI_ITERATIONS = 1


def gzip_bytes(data, zopfli):
    if zopfli is None:
        return gzip.compress(data, compresslevel=9, mtime=0)
    # zopfli reads only files.
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        return subprocess.run([zopfli, "--i%d" % ZOPFLI_ITERATIONS, "-c", f.name],
                              stdout=subprocess.PIPE, check=True).stdout


def brotli_bytes(data, program):
    return subprocess.run([program, "--quality=11", "--stdout", "-"], input=data,
                          stdout=subprocess.PIPE, check=True).stdout


def compressed(data, suffix, cache, tools):
    """The copy of `data` for `suffix`, from the cache or made and stored."""
    maker = ".zopfli" if suffix == ".gz" and tools.zopfli else ""
    entry = os.path.join(cache, hashlib.sha256(data).hexdigest() + maker + suffix)
    if not os.path.exists(entry):
        made = gzip_bytes(data, tools.zopfli) if suffix == ".gz" else brotli_bytes(data, tools.brotli)
        # Two files of the same content may be compressed at once.
        part, name = tempfile.mkstemp(dir=cache, suffix=".part")
        with os.fdopen(part, "wb") as f:
            f.write(made)
        os.replace(name, entry)
    return entry


def precompress(path, suffixes, cache, tools):
    """Writes the copies of one file that are smaller than it; returns the
    cache entries used."""
    with open(path, "rb") as f:
        data = f.read()
    used = []
    for suffix in suffixes:
        entry = compressed(data, suffix, cache, tools)
        used.append(entry)
        if os.path.getsize(entry) < len(data):
            shutil.copyfile(entry, path + suffix)
    return used


def site_files(site):
    for folder, _, names in os.walk(site):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if not name.endswith(ALREADY_COMPRESSED) and os.path.getsize(path) >= MIN_SIZE_BYTES:
                yield path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("cache")
    parser.add_argument("--brotli", help="the brotli program; without it only gzip copies are made")
    parser.add_argument("--zopfli", help="the zopfli program, for smaller gzip copies")
    args = parser.parse_args()
    os.makedirs(args.cache, exist_ok=True)
    suffixes = [".gz"] + ([".br"] if args.brotli else [])
    # The compressors run outside the interpreter's lock: one file a thread.
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        jobs = [pool.submit(precompress, path, suffixes, args.cache, args)
                for path in list(site_files(args.site))]
        used = {entry for job in jobs for entry in job.result()}
    for name in os.listdir(args.cache):
        entry = os.path.join(args.cache, name)
        if entry not in used:
            os.remove(entry)
    return 0


if __name__ == "__main__":
    sys.exit(main())
