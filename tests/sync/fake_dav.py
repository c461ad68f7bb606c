#!/usr/bin/env python3
"""A deliberately bad WebDAV server for the sync tests, on 127.0.0.1 at a
free port (printed as "port N" on the first line). The first path segment
picks the misbehaviour; every request is logged to the file given as the
first argument, one line "METHOD PATH AUTH" (AUTH the scheme of the
Authorization header, "Basic" or "Digest", or "no").

"digest" is the one well-behaved place: it asks for Digest authentication
(RFC 7616, MD5, qop=auth) of anna/geheim and answers a checked request with
an empty multistatus."""
import hashlib
import http.server
import re
import socketserver
import sys
import time

LOG = sys.argv[1]

DIGEST_USER, DIGEST_PASSWORD, DIGEST_REALM = "anna", "geheim", "kontaktei"
NONCE = "dcd98b7102dd2f0e8b11d0f600bfb0c093"
EMPTY_MULTI = b'<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:"/>'


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def digest_ok(method, header):
    """Whether a Digest Authorization header answers the challenge."""
    fields = dict((k, v1 or v2) for k, v1, v2 in
                  re.findall(r'(\w+)=(?:"([^"]*)"|([^\s,]*))', header[len("Digest "):]))
    if fields.get("username") != DIGEST_USER or fields.get("nonce") != NONCE:
        return False
    ha1 = md5("%s:%s:%s" % (DIGEST_USER, DIGEST_REALM, DIGEST_PASSWORD))
    ha2 = md5("%s:%s" % (method, fields.get("uri", "")))
    if fields.get("qop") == "auth":
        expected = md5(":".join([ha1, NONCE, fields.get("nc", ""), fields.get("cnonce", ""), "auth", ha2]))
    else:
        expected = md5("%s:%s:%s" % (ha1, NONCE, ha2))
    return fields.get("response") == expected


MULTI_HEAD = (b'<?xml version="1.0" encoding="utf-8"?><d:multistatus xmlns:d="DAV:">'
              b'<d:response><d:href>/truncated/</d:href><d:propstat><d:prop>')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        with open(LOG, "a") as f:
            auth = self.headers.get("Authorization")
            f.write("%s %s %s\n" % (self.command, self.path, auth.split(" ")[0] if auth else "no"))
        part = self.path.strip("/").split("/")[0]
        if part == "truncated":
            self.answer(207, MULTI_HEAD + b"<d:getetag>\"1\"</d:get",
                        [("Content-Type", "application/xml")])
        elif part == "notxml":
            self.answer(207, b"<html><body>Hallo</body></html>", [("Content-Type", "text/html")])
        elif part == "teapot":
            self.answer(418, b"no")
        elif part == "broken":
            self.answer(500, b"kaputt")
        elif part == "huge":
            # Announces nothing and sends 8 MB.
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"<!-- " + b"x" * 65536 + b" -->"
            try:
                self.wfile.write(MULTI_HEAD)
                for _ in range(128):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
        elif part == "away":
            # Status and headers, then the connection drops mid-body.
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(MULTI_HEAD)
            self.wfile.flush()
            self.close_connection = True
        elif part == "redirect":
            port = self.server.server_address[1]
            self.answer(302, b"", [("Location", "http://localhost:%d/elsewhere/" % port)])
        elif part == "samehost":
            self.answer(301, b"", [("Location", "/truncated/")])
        elif part == "loop":
            self.answer(302, b"", [("Location", self.path)])
        elif part == "slow":
            time.sleep(5)
            self.answer(207, b"")
        elif part == "digest":
            auth = self.headers.get("Authorization") or ""
            if auth.startswith("Digest ") and digest_ok(self.command, auth):
                self.answer(207, EMPTY_MULTI, [("Content-Type", "application/xml; charset=utf-8")])
            else:
                self.answer(401, b"", [("WWW-Authenticate",
                                        'Digest realm="%s", qop="auth", algorithm=MD5, nonce="%s"'
                                        % (DIGEST_REALM, NONCE))])
        elif part == "auth":
            self.answer(401, b"", [("WWW-Authenticate", 'Basic realm="x"')])
        else:
            self.answer(404, b"")

    do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_MKCOL = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    srv = Server(("127.0.0.1", 0), Handler)
    print("port %d" % srv.server_address[1], flush=True)
    srv.serve_forever()


if __name__ == "__main__":
    main()
