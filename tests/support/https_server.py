#!/usr/bin/env python3
"""Loopback HTTPS server for the tests (Python 3 standard library only).

  POST /token                  OAuth2 token endpoint: grant_type authorization_code and refresh_token,
                               answered from the JSON file given with --oauth (see below)
  GET  /files/<name>           a file of the --root folder
  GET  /drop/<name>            announces the whole file, sends half of it and drops the connection
  GET  /oversized/<n>          n bytes without a length (the end is the connection's close)
  GET  /oversized-declared/<n> n bytes announced by Content-Length
  GET  /badzip                 bytes that are no zip archive
  any  /updater/...            the reply held in the file <root>/updater-reply (empty when missing)

--plain serves plain HTTP instead (the local update service). Every request is appended to
<log>/requests.jsonl (method, path, headers, body) for the test to inspect.
When it listens, the server prints "PORT <n>" on one line of standard output.

The --oauth file: {"client_id": "...", "client_secret": "...",
                   "codes":   {"<code>":          {token reply}},
                   "refresh": {"<refresh token>": {token reply}}}
"""

import argparse
import base64
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import urllib.parse

import loopback_tls


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet: the test reads requests.jsonl
        pass

    def record(self, body):
        line = dict(method=self.command, path=self.path, headers=dict(self.headers.items()),
                    body=body.decode("utf-8", "replace"))
        with self.server.lock:
            with open(os.path.join(self.server.options.log, "requests.jsonl"), "a",
                      encoding="utf-8") as f:
                f.write(json.dumps(line) + "\n")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, status, body, content_type="application/octet-stream", length=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def reply_json(self, status, value):
        self.reply(status, json.dumps(value).encode(), "application/json")

    def stream(self, count, declared):
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        if declared:
            self.send_header("Content-Length", str(count))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        chunk = b"\0" * 65536
        try:
            while count > 0:
                n = min(count, len(chunk))
                self.wfile.write(chunk[:n])
                count -= n
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client stopped reading, as it should

    def file_of(self, name):
        name = urllib.parse.unquote(name)
        if "/" in name or name in ("", ".", ".."):
            return None
        path = os.path.join(self.server.options.root, name)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        self.handle_any(b"")

    def do_POST(self):
        self.handle_any(self.read_body())

    def do_PUT(self):
        self.handle_any(self.read_body())

    def handle_any(self, body):
        self.record(body)
        path = urllib.parse.urlsplit(self.path).path
        if path == "/token" and self.command == "POST":
            return self.token(body)
        if path.startswith("/updater"):
            data = self.file_of("updater-reply") or b""
            return self.reply(200, data, "text/plain; charset=utf-8")
        if path.startswith("/files/"):
            data = self.file_of(path[len("/files/"):])
            return self.reply(200, data) if data is not None else self.reply(404, b"not found")
        if path.startswith("/drop/"):
            data = self.file_of(path[len("/drop/"):]) or b""
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if path.startswith("/oversized-declared/"):
            return self.stream(int(path.rsplit("/", 1)[1]), True)
        if path.startswith("/oversized/"):
            return self.stream(int(path.rsplit("/", 1)[1]), False)
        if path == "/badzip":
            return self.reply(200, b"PK\x03\x04 this is no zip archive at all", "application/zip")
        self.reply(404, b"not found")

    def token(self, body):
        conf = self.server.oauth
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8")).items()}
        client_id, client_secret = form.get("client_id"), form.get("client_secret")
        basic = self.headers.get("Authorization", "")
        if basic.startswith("Basic "):
            pair = base64.b64decode(basic[6:]).decode("utf-8")
            client_id, _, client_secret = pair.partition(":")
        if client_id != conf.get("client_id") or client_secret != conf.get("client_secret"):
            return self.reply_json(401, dict(error="invalid_client",
                                             error_description="Client authentication failed"))
        grant = form.get("grant_type")
        if grant == "authorization_code":
            answer = conf.get("codes", {}).get(form.get("code", ""))
        elif grant == "refresh_token":
            answer = conf.get("refresh", {}).get(form.get("refresh_token", ""))
        else:
            return self.reply_json(400, dict(error="unsupported_grant_type"))
        if answer is None:
            return self.reply_json(400, dict(error="invalid_grant",
                                             error_description="Token has been expired or revoked."))
        self.reply_json(200, answer)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--plain", action="store_true", help="plain HTTP (no TLS)")
    p.add_argument("--root", required=True, help="folder of the files served")
    p.add_argument("--log", required=True, help="folder that receives requests.jsonl")
    p.add_argument("--oauth", help="JSON file of the token endpoint")
    options = p.parse_args()
    if not options.plain and not (options.cert and options.key):
        p.error("--cert and --key are needed for HTTPS")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    server.options = options
    server.lock = threading.Lock()
    server.oauth = {}
    if options.oauth:
        with open(options.oauth, encoding="utf-8") as f:
            server.oauth = json.load(f)
    os.makedirs(options.log, exist_ok=True)
    loopback_tls.serve(server, None if options.plain else options.cert, options.key)


if __name__ == "__main__":
    sys.exit(main())
