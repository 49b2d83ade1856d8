#!/usr/bin/env python3
"""The page's server against a scratch site: what it sends for each kind of
request, what it refuses, and its count of bytes sent."""

import email.utils
import gzip
import http.client
import os
import socket
import sys
import tempfile
import threading
import unittest

sys.dont_write_bytecode = True  # keeps __pycache__ out of the source tree
from tools.page import web_server  # noqa: E402

SECRET = b"secret outside the site"
SCRIPT = b"// a script\n" + b"console.log('the page');\n" * 200
SCRIPT_GZ = gzip.compress(SCRIPT, mtime=0)
# The server sends the file as it is: any bytes stand for brotli's.
SCRIPT_BR = b"brotli bytes of the script"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class ServedSite(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        top = cls.scratch.name
        site = os.path.join(top, "site")
        cls.secret = os.path.join(top, "secret.txt")
        write(cls.secret, SECRET)
        write(os.path.join(site, "index.html"), b"<p>the page</p>")
        write(os.path.join(site, "app.js"), SCRIPT)
        write(os.path.join(site, "app.js.gz"), SCRIPT_GZ)
        write(os.path.join(site, "app.js.br"), SCRIPT_BR)
        write(os.path.join(site, "only-gzip.wasm"), SCRIPT)
        write(os.path.join(site, "only-gzip.wasm.gz"), SCRIPT_GZ)
        write(os.path.join(site, "emulators", "LICENSE.txt"), b"GNU GENERAL PUBLIC LICENSE\n")
        write(os.path.join(site, "c", "CLOCKRU.TXT"), "Часы".encode("cp866"))
        write(os.path.join(site, "folder", "inside.css"), b"p {}")
        os.symlink(cls.secret, os.path.join(site, "link.txt"))
        # Outside the site, a script and its compressed copies, reached from
        # inside by links: a copy linked beside a file of the site, and a
        # linked folder.
        outside = os.path.join(top, "outside")
        for name in ("out.js", "out.js.gz", "out.js.br"):
            write(os.path.join(outside, name), SECRET)
        write(os.path.join(site, "linked.js"), SCRIPT)
        os.symlink(os.path.join(outside, "out.js.gz"), os.path.join(site, "linked.js.gz"))
        os.symlink(os.path.join(outside, "out.js.br"), os.path.join(site, "linked.js.br"))
        os.symlink(outside, os.path.join(site, "outdir"))
        cls.server = web_server.serve(site, 0, quiet=True)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.port = cls.server.server_address[1]

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.scratch.cleanup()

    def request(self, target, headers=None, method="GET"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            # skip_host: the target goes out exactly as written, unnormalised.
            connection.putrequest(method, target, skip_host=True, skip_accept_encoding=True)
            connection.putheader("Host", "127.0.0.1:%d" % self.port)
            for name, value in (headers or {}).items():
                connection.putheader(name, value)
            connection.endheaders()
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_nothing_outside_the_site_and_404_for_what_is_missing(self):
        absolute = self.secret
        for target in ["/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt", "/..%2fsecret.txt",
                       "/folder/../../secret.txt", "/folder/%2e%2e/%2e%2e/secret.txt",
                       "/..\\secret.txt", "/%5c..%5csecret.txt", "/folder\\..\\..\\secret.txt",
                       absolute, "/" + absolute, "//" + absolute.lstrip("/"), "/%2f" + absolute.lstrip("/"),
                       "http://127.0.0.1/../secret.txt", "C:\\secret.txt",
                       "/link.txt", "/outdir/out.js", "/outdir", "/outdir/", "/%6futdir/out.js",
                       "/folder/%2e%2e/outdir/out.js", "http://127.0.0.1/outdir/out.js",
                       "/missing.js", "/app.js/", "/folder/", "/%00", "/app.js%00.gz", "/%ff%fe"]:
            for accept in (None, "gzip", "br"):
                with self.subTest(target=target, accept=accept):
                    response, body = self.request(target, {"Accept-Encoding": accept} if accept else {})
                    self.assertEqual(response.status, 404)
                    self.assertNotIn(SECRET, body)
                    self.assertNotIn(b"the page", body)
                    self.assertEqual(int(response.getheader("Content-Length")), len(body))

    def test_compressed_copies_linked_from_outside_are_not_sent(self):
        for accept in ("gzip", "br", "gzip, br"):
            with self.subTest(accept=accept):
                response, body = self.request("/linked.js", {"Accept-Encoding": accept})
                self.assertEqual((response.status, response.getheader("Content-Encoding"), body), (200, None, SCRIPT))

    def test_files_inside_the_site(self):
        for target, status, body in [("/", 200, b"<p>the page</p>"), ("/index.html?x=1", 200, b"<p>the page</p>"),
                                     ("/folder/inside.css", 200, b"p {}"),
                                     ("http://127.0.0.1/folder/inside.css", 200, b"p {}")]:
            with self.subTest(target=target):
                response, got = self.request(target)
                self.assertEqual((response.status, got), (status, body))

    def test_a_folder_without_its_slash_is_redirected_inside_the_site(self):
        for target, location in [("/folder?a=b", "/folder/?a=b"), ("/%66older", "/folder/"),
                                 ("/./folder", "/folder/"),
                                 ("http://127.0.0.1/folder", "/folder/"),
                                 ("http://elsewhere.example/folder?a=b", "/folder/?a=b"),
                                 ("https://elsewhere.example:8443/./folder", "/folder/")]:
            with self.subTest(target=target):
                response, _ = self.request(target)
                self.assertEqual((response.status, response.getheader("Location")), (301, location))

    def test_types_of_the_original_file(self):
        for target, expected in [("/", "text/html; charset=utf-8"),
                                 ("/emulators/LICENSE.txt", "text/plain; charset=utf-8"),
                                 ("/c/CLOCKRU.TXT", "text/plain; charset=ibm866"),
                                 ("/only-gzip.wasm", "application/wasm"),
                                 ("/folder/inside.css", "text/css; charset=utf-8")]:
            for accept in (None, "gzip, br"):
                with self.subTest(target=target, accept=accept):
                    response, _ = self.request(target, {"Accept-Encoding": accept} if accept else {})
                    self.assertEqual(response.getheader("Content-Type"), expected)

    def test_precompressed_copy_by_accept_encoding(self):
        for accept, coding in [(None, None), ("gzip", "gzip"), ("gzip, deflate, br, zstd", "br"),
                               ("GZIP", "gzip"), ("x-gzip", "gzip"), ("deflate", None), ("identity", None),
                               ("*", "br"), ("*;q=0", None), ("*;q=0, gzip", "gzip"),
                               ("br;q=0, gzip", "gzip"), ("gzip;q=0", None), ("gzip;q=0.000, br;q=0", None),
                               ("br;q=0.5, gzip;q=0.8", "gzip"), ("br; Q=0.9 , gzip;q=0.1", "br"),
                               ("br;q=1.5, gzip", "gzip"), ("br;q=nan, gzip;q=0.2", "gzip"),
                               ("br;q=, gzip;q=0.2", "gzip")]:
            with self.subTest(accept=accept):
                response, body = self.request("/app.js", {"Accept-Encoding": accept} if accept else {})
                self.assertEqual(response.status, 200)
                self.assertEqual(response.getheader("Content-Encoding"), coding)
                self.assertEqual(body, {None: SCRIPT, "gzip": SCRIPT_GZ, "br": SCRIPT_BR}[coding])
                self.assertEqual(int(response.getheader("Content-Length")), len(body))
                self.assertEqual(response.getheader("Content-Type"), "text/javascript; charset=utf-8")
                self.assertEqual(response.getheader("Vary"), "Accept-Encoding")
        response, body = self.request("/only-gzip.wasm", {"Accept-Encoding": "br"})
        self.assertEqual((response.getheader("Content-Encoding"), body), (None, SCRIPT))
        response, _ = self.request("/folder/inside.css", {"Accept-Encoding": "gzip"})
        self.assertEqual((response.getheader("Content-Encoding"), response.getheader("Vary")), (None, None))

    def test_head_has_the_headers_of_get_and_no_body(self):
        headers = {"Accept-Encoding": "gzip"}
        got, _ = self.request("/app.js", headers)
        head, body = self.request("/app.js", headers, method="HEAD")
        self.assertEqual(body, b"")
        for name in ("Content-Type", "Content-Length", "Content-Encoding", "ETag", "Vary"):
            self.assertEqual(head.getheader(name), got.getheader(name), name)

    def test_validators_instead_of_no_store(self):
        gzipped, _ = self.request("/app.js", {"Accept-Encoding": "gzip"})
        plain, _ = self.request("/app.js")
        self.assertEqual(gzipped.getheader("Cache-Control"), "no-cache")
        tag, modified = gzipped.getheader("ETag"), gzipped.getheader("Last-Modified")
        self.assertNotEqual(tag, plain.getheader("ETag"), "each encoding has its own tag")
        earlier = email.utils.formatdate(email.utils.parsedate_to_datetime(modified).timestamp() - 1, usegmt=True)
        for headers, status in [({"If-None-Match": tag}, 304), ({"If-None-Match": "W/" + tag}, 304),
                                ({"If-None-Match": '"other", ' + tag}, 304), ({"If-None-Match": "*"}, 304),
                                ({"If-None-Match": plain.getheader("ETag")}, 200),
                                ({"If-None-Match": '"other"'}, 200),
                                ({"If-Modified-Since": modified}, 304), ({"If-Modified-Since": earlier}, 200),
                                ({"If-Modified-Since": "yesterday"}, 200),
                                ({"If-None-Match": '"other"', "If-Modified-Since": modified}, 200)]:
            with self.subTest(headers=headers):
                response, body = self.request("/app.js", dict(headers, **{"Accept-Encoding": "gzip"}))
                self.assertEqual(response.status, status)
                if status == 304:
                    self.assertEqual(body, b"")
                    self.assertEqual(response.getheader("ETag"), tag)
                    self.assertEqual(response.getheader("Vary"), "Accept-Encoding")
                else:
                    self.assertEqual(body, SCRIPT_GZ)

    def test_site_headers_on_every_response(self):
        tag = self.request("/app.js")[0].getheader("ETag")
        saved = web_server.SITE_HEADERS
        web_server.SITE_HEADERS = (("Cross-Origin-Opener-Policy", "same-origin"),)
        try:
            for target, headers, status in [("/app.js", {}, 200), ("/app.js", {"If-None-Match": tag}, 304),
                                             ("/folder", {}, 301), ("/missing", {}, 404)]:
                with self.subTest(target=target, status=status):
                    response, _ = self.request(target, headers)
                    self.assertEqual(response.status, status)
                    self.assertEqual(response.getheader("Cross-Origin-Opener-Policy"), "same-origin")
        finally:
            web_server.SITE_HEADERS = saved

    def test_count_of_bytes_sent_is_what_arrived(self):
        before = self.server.sent_bytes
        received = b""
        for request in (b"GET /app.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: br\r\n\r\n",
                        b"GET /missing HTTP/1.1\r\nHost: x\r\n\r\n"):
            with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
                s.sendall(request)
                while chunk := s.recv(65536):
                    received += chunk
        self.assertIn(SCRIPT_BR, received)
        self.assertIn(b" 404 ", received)
        self.assertEqual(self.server.sent_bytes - before, len(received))


if __name__ == "__main__":
    unittest.main()
