#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 only, for the browser page.

    web_server.py FOLDER [--port N]

When the port is taken, says so and takes a free one; prints the address.
A file with a NAME.br or NAME.gz beside it goes out in that encoding to a
browser that accepts it. Every response carries a validator, so that a
second visit costs a 304 per file.
"""

import argparse
import email.utils
import errno
import hashlib
import http.server
import os
import re
import shutil
import sys
import threading
import urllib.parse

# Browsers compile WebAssembly as it streams in only when it comes with its
# own type. DOS names its files in capitals, and the DOS text on drive C: is
# in code page 866 (plain ASCII is too); the site's own text is UTF-8.
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".txt": "text/plain; charset=utf-8",
    ".TXT": "text/plain; charset=ibm866",
    ".conf": "text/plain; charset=utf-8",
    ".BAT": "text/plain; charset=ibm866",
    ".EXE": "application/octet-stream",
    ".COM": "application/octet-stream",
    ".zip": "application/zip",
    ".png": "image/png",
    ".gz": "application/gzip",
    ".br": "application/octet-stream",
}
DEFAULT_CONTENT_TYPE = "application/octet-stream"

# In the order preferred when a browser accepts both equally.
PRECOMPRESSED = (("br", ".br"), ("gzip", ".gz"))

# The page and the build change together: a browser keeps its copy but asks
# each time whether it is still the current one.
CACHE_CONTROL = "no-cache"
# Sent with every response, as (name, value): the place for headers the
# whole site needs. Cross-origin isolation, which a SharedArrayBuffer needs:
# with it, DOSBox-X's build without JavaScript Promise Integration gets keys
# while it cannot return to the event loop (MORE's wait).
SITE_HEADERS = (("Cross-Origin-Opener-Policy", "same-origin"),
                ("Cross-Origin-Embedder-Policy", "require-corp"))

ABSOLUTE_FORM = re.compile(r"[A-Za-z][A-Za-z0-9+.-]*://")
QVALUE = re.compile(r"0(\.[0-9]{0,3})?|1(\.0{0,3})?")
COPY_CHUNK_BYTES = 1 << 16


def accepted_codings(header):
    """Accept-Encoding as {coding: weight}; a weight that is no valid qvalue
    counts as a refusal."""
    codings = {}
    for item in (header or "").split(","):
        name, *params = item.split(";")
        name = name.strip().lower()
        if not name:
            continue
        weight = 1.0
        for param in params:
            key, _, value = param.partition("=")
            if key.strip().lower() == "q":
                value = value.strip()
                weight = float(value) if QVALUE.fullmatch(value) else 0.0
        codings[name] = weight
    return codings


def choose_coding(header, available):
    """The coding of `available` the browser weighs highest, or None for the
    file as it is."""
    codings = accepted_codings(header)
    best, best_weight = None, 0.0
    for coding in available:
        aliases = [coding] + (["x-gzip"] if coding == "gzip" else [])
        weight = next((codings[a] for a in aliases if a in codings), codings.get("*", 0.0))
        if weight > best_weight:
            best, best_weight = coding, weight
    return best


def etag_matches(header, etag):
    """If-None-Match: a list of tags or *, compared weakly as it must be."""
    header = header.strip()
    if header == "*":
        return True
    tags = re.findall(r'(?:W/)?"[^"]*"', header)
    return any(tag.removeprefix("W/") == etag for tag in tags)


class Site:
    """The served folder: maps a request target to a file inside it, or to
    nothing."""

    def __init__(self, folder):
        self.root = os.path.realpath(folder)
        self._tags = {}
        self._lock = threading.Lock()

    def inside(self, path):
        """Whether path, links followed, lies inside the site."""
        real = os.path.realpath(path)
        return real == self.root or real.startswith(self.root + os.sep)

    def file_of(self, target):
        """(path of the file, None) for a target inside the site; (None, the
        site's own path with the slash) for a folder named without it; or
        (None, None) when no file inside the site answers it."""
        # Absolute form, as sent to a proxy: only its path counts.
        if ABSOLUTE_FORM.match(target):
            split = urllib.parse.urlsplit(target)
            target = (split.path or "/") + ("?" + split.query if split.query else "")
        if not target.startswith("/"):
            return None, None
        raw, mark, query = target.split("#", 1)[0].partition("?")
        path = urllib.parse.unquote(raw, errors="strict")
        # A backslash is a separator on some hosts and a NUL ends a name in C.
        if "\\" in path or "\0" in path:
            return None, None
        parts = [p for p in path.split("/") if p not in ("", ".")]
        if ".." in parts:
            return None, None
        full = os.path.join(self.root, *parts)
        # A link inside the site may still point out of it.
        if not self.inside(full):
            return None, None
        if os.path.isdir(full):
            if not path.endswith("/"):
                # Made from the path alone: the request's host, if it named
                # one, is not this server's to send a browser to.
                return None, "/" + "".join(urllib.parse.quote(p) + "/" for p in parts) + mark + query
            full = os.path.join(full, "index.html")
        elif path.endswith("/"):
            return None, None
        return (full, None) if os.path.isfile(full) and self.inside(full) else (None, None)

    def etag(self, path, stat):
        """A strong tag from the content, so that a rebuild that writes the
        same bytes keeps it."""
        key = (path, stat.st_ino, stat.st_size, stat.st_mtime_ns)
        with self._lock:
            tag = self._tags.get(key)
        if tag is None:
            digest = hashlib.sha256()
            with open(path, "rb") as f:
                for chunk in iter(lambda: f.read(COPY_CHUNK_BYTES), b""):
                    digest.update(chunk)
            tag = '"%s"' % digest.hexdigest()[:32]
            with self._lock:
                self._tags[key] = tag
        return tag


def content_type(path):
    return CONTENT_TYPES.get(os.path.splitext(path)[1], DEFAULT_CONTENT_TYPE)


class CountingWriter:
    """The connection's writer, adding what goes out to the server's count."""

    def __init__(self, raw, server):
        self.raw = raw
        self.server = server

    def write(self, data):
        # Counted before it goes out: a client can have the bytes, and its
        # test read the count, before this thread runs again. The writer
        # sends all or raises, so only a broken connection is overcounted.
        self.server.count_sent(len(data))
        return self.raw.write(data)

    def __getattr__(self, name):
        return getattr(self.raw, name)


class Handler(http.server.BaseHTTPRequestHandler):
    # One response per connection: with connections kept alive, Chromium
    # drew the page's first frame about 0.13 s later from this server.
    protocol_version = "HTTP/1.0"
    server_version = "clock-web"
    # A connection that sends no request is closed after this long.
    timeout = 60

    def version_string(self):
        return self.server_version

    def setup(self):
        super().setup()
        self.wfile = CountingWriter(self.wfile, self.server)

    def do_GET(self):
        self.respond(with_body=True)

    def do_HEAD(self):
        self.respond(with_body=False)

    def respond(self, with_body):
        site = self.server.site
        try:
            path, folder = site.file_of(self.path)
        except UnicodeDecodeError:
            path, folder = None, None
        if folder is not None:
            self.send_response(301)
            self.send_header("Location", folder)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path is None:
            self.send_plain(404, b"not found\n", with_body)
            return

        # A copy may be a link out of the site as well.
        variants = [(coding, path + suffix) for coding, suffix in PRECOMPRESSED
                    if os.path.isfile(path + suffix) and site.inside(path + suffix)]
        coding = choose_coding(self.headers.get("Accept-Encoding"), [c for c, _ in variants])
        sent = dict(variants).get(coding, path)
        try:
            f = open(sent, "rb")
        except OSError:
            self.send_plain(404, b"not found\n", with_body)
            return
        with f:
            stat = os.fstat(f.fileno())
            etag = site.etag(sent, stat)
            modified = int(stat.st_mtime)
            if self.not_modified(etag, modified):
                self.send_response(304)
            else:
                self.send_response(200)
                self.send_header("Content-Type", content_type(path))
                self.send_header("Content-Length", str(stat.st_size))
                if coding is not None:
                    self.send_header("Content-Encoding", coding)
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
            self.send_header("Cache-Control", CACHE_CONTROL)
            if variants:
                self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            if with_body and self._status == 200:
                shutil.copyfileobj(f, self.wfile, COPY_CHUNK_BYTES)

    def end_headers(self):
        for name, value in self.server.site_headers:
            self.send_header(name, value)
        super().end_headers()

    def send_response(self, code, message=None):
        self._status = code
        super().send_response(code, message)

    def not_modified(self, etag, modified):
        # If-Modified-Since counts only without If-None-Match.
        tags = self.headers.get("If-None-Match")
        if tags is not None:
            return etag_matches(tags, etag)
        since = self.headers.get("If-Modified-Since")
        if since is None:
            return False
        try:
            when = email.utils.parsedate_to_datetime(since)
        except (TypeError, ValueError):
            return False
        return when.tzinfo is not None and modified <= when.timestamp()

    def send_plain(self, code, body, with_body):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", CACHE_CONTROL)
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def log_message(self, format, *args):
        if self.server.quiet:
            return
        super().log_message(format, *args)


class SiteServer(http.server.ThreadingHTTPServer):
    def __init__(self, address, site, quiet, site_headers):
        self.site = site
        self.quiet = quiet
        self.site_headers = site_headers
        self._sent_bytes = 0
        self._count_lock = threading.Lock()
        super().__init__(address, Handler)

    def count_sent(self, count):
        with self._count_lock:
            self._sent_bytes += count

    @property
    def sent_bytes(self):
        """Every byte written to a connection so far, headers included."""
        with self._count_lock:
            return self._sent_bytes

    def handle_error(self, request, client_address):
        # A browser that drops a connection it no longer needs is no error.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def serve(folder, port, quiet=False, notice=sys.stderr, site_headers=SITE_HEADERS):
    """A server bound to 127.0.0.1; port 0 takes any free one. With
    site_headers=() it sends none of the site's own headers, as a plain
    static host does."""
    site = Site(folder)
    try:
        return SiteServer(("127.0.0.1", port), site, quiet, site_headers)
    except OSError as e:
        if e.errno != errno.EADDRINUSE or port == 0:
            raise
        print("port %d on 127.0.0.1 is taken; taking a free one" % port, file=notice)
        return SiteServer(("127.0.0.1", 0), site, quiet, site_headers)


def address(server):
    return "http://127.0.0.1:%d/" % server.server_address[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8066)
    args = parser.parse_args()
    with serve(args.folder, args.port) as server:
        print("serving %s at %s (Ctrl+C ends it)" % (args.folder, address(server)), flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
