#!/usr/bin/env python3
"""Loopback HTTPS stand-in for the usage-telemetry endpoint (Python 3 standard library only).

Every request is appended to <log>/requests.jsonl as one JSON object (method, path, headers, body as
received, and "json": the body decoded from Base64 as ISO-8859-1 text, or null when it does not decode).
Requests are answered with the status given by --status (200 by default), except that the file
<log>/status, when present, holds the status to answer instead (so a test can change it while the
server runs). When it listens, the server prints "PORT <n>" on one line of standard output.
"""

import argparse
import base64
import binascii
import http.server
import json
import os
import sys
import threading

import loopback_tls


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet: the test reads requests.jsonl
        pass

    def status(self):
        path = os.path.join(self.server.options.log, "status")
        try:
            with open(path, encoding="ascii") as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return self.server.options.status

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        try:
            decoded = base64.b64decode(body, validate=True).decode("iso-8859-1")
        except (binascii.Error, ValueError):
            decoded = None
        line = dict(method=self.command, path=self.path, headers=dict(self.headers.items()),
                    body=body.decode("utf-8", "replace"), json=decoded)
        with self.server.lock:
            with open(os.path.join(self.server.options.log, "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(line) + "\n")
        answer = b"{}"
        self.send_response(self.status())
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    do_POST = handle_any
    do_GET = handle_any
    do_PUT = handle_any


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert", required=True, help="server certificate (PEM)")
    p.add_argument("--key", required=True, help="server key (PEM)")
    p.add_argument("--log", required=True, help="folder that receives requests.jsonl")
    p.add_argument("--status", type=int, default=200, help="status of every answer")
    options = p.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
    server.daemon_threads = True
    server.options = options
    server.lock = threading.Lock()
    os.makedirs(options.log, exist_ok=True)
    loopback_tls.serve(server, options.cert, options.key)


if __name__ == "__main__":
    sys.exit(main())
