#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 only, for the browser page.

    web_server.py FOLDER [--port N]

When the port is taken, says so and takes a free one; prints the address.
"""

import argparse
import errno
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly as it streams in only when it comes with
    # this type.
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".conf": "text/plain", ".bat": "text/plain", ".txt": "text/plain"})

    def end_headers(self):
        # The page and the build change together: no stale copy of either.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.quiet:
            return
        super().log_message(format, *args)


def serve(folder, port, quiet=False, notice=sys.stderr):
    """A server bound to 127.0.0.1; port 0 takes any free one."""
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        if e.errno != errno.EADDRINUSE or port == 0:
            raise
        print("port %d on 127.0.0.1 is taken; taking a free one" % port, file=notice)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.quiet = quiet
    return server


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
