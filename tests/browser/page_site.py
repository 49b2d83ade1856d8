"""The built site served on 127.0.0.1 for a browser engine, as the page
test and the boot loop use it. The server records every request it gets.
For an engine whose driver reports no requests it is the proxy too, so that
a request for another host reaches it as well, is recorded and refused.
WebKitGTK, which has no display of its own, gets an Xvfb."""

import contextlib
import functools
import os
import sys
import tempfile
import threading
import urllib.parse

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tools.dosbox import dosbox_run as dosbox  # noqa: E402
from tools.page import web_server  # noqa: E402

# The engines the page is tested in (every judge and cmake take them from
# here): the program its driver is given unless told another, and the
# DOSBox-X build the page should take there: WebKit has no JavaScript
# Promise Integration.
ENGINES = {
    "chromium": ("chromium", "emulators/wdosbox-x-jspi.wasm"),
    "firefox": ("firefox-esr", "emulators/wdosbox-x-jspi.wasm"),
    "webkit": ("WebKitWebDriver", "emulators/wdosbox-x.wasm"),
}
NEEDS_DISPLAY = {"webkit"}
# Chromium and Firefox make requests of their own (updates, accounts,
# settings) that a proxy would see and that are not the page's; their
# drivers report the page's requests instead.
PROXIED = {"webkit"}
# Larger than the window the driver asks for.
XVFB_SCREEN = "1400x1000x24"


def recording(server, log):
    """Wraps the server's handler: each request is added to log as an
    absolute URL; one for another host (through the proxy) gets a 502."""
    made = server.RequestHandlerClass
    base, args, keywords = ((made.func, made.args, made.keywords) if isinstance(made, functools.partial)
                            else (made, (), {}))
    own = "127.0.0.1:%d" % server.server_address[1]
    lock = threading.Lock()

    class Recording(base):
        def parse_request(self):
            if not super().parse_request():
                return False
            if self.command == "CONNECT":
                url = "https://%s/" % self.path
            elif self.path.startswith("/"):
                url = "http://%s%s" % (own, self.path)
            else:
                url = self.path
            with lock:
                log.append(url)
            parts = urllib.parse.urlsplit(url)
            if parts.netloc != own or parts.scheme != "http":
                self.send_error(502, "this test's server fetches nothing from other hosts")
                return False
            self.path = urllib.parse.urlunsplit(("", "", parts.path or "/", parts.query, ""))
            return True

    server.RequestHandlerClass = functools.partial(Recording, *args, **keywords)


@contextlib.contextmanager
def served(site, engine, wrap=None, servers=None, plain_host=False):
    """Yields (base URL, request log, proxy or None, environment for the
    driver). wrap(server), if given, may wrap the server's handler first;
    the server is added to the list servers, if given, for a caller that
    reads its count of bytes sent. With plain_host the server sends none
    of the site's headers (no cross-origin isolation), as a static host
    such as Python's http.server."""
    log = []
    with contextlib.ExitStack() as stack:
        headers = () if plain_host else web_server.SITE_HEADERS
        server = stack.enter_context(web_server.serve(site, 0, quiet=True, site_headers=headers))
        if wrap is not None:
            wrap(server)
        if servers is not None:
            servers.append(server)
        recording(server, log)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        stack.callback(server.shutdown)
        env = dict(os.environ)
        if engine in NEEDS_DISPLAY:
            scratch = stack.enter_context(tempfile.TemporaryDirectory(prefix="clock-page-xvfb-"))
            xvfb, display = dosbox.start_xvfb(scratch, XVFB_SCREEN)
            stack.callback(xvfb.wait)
            stack.callback(xvfb.terminate)
            env["DISPLAY"] = display
        else:
            env.pop("DISPLAY", None)
        base = web_server.address(server)
        yield base, log, base.rstrip("/") if engine in PROXIED else None, env
