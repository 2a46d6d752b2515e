#!/usr/bin/env python3
"""A loopback HTTP proxy for tests of the transport's proxy settings (Python 3 standard library only).

  connect_proxy.py [--user U --password P] --log FILE

Only CONNECT tunnels (what HTTPS through a proxy uses). With --user, a request without the matching
"Proxy-Authorization: Basic" header gets 407. Every CONNECT is appended to FILE as a JSON line
(target, authorised). Prints "PORT <n>" once it listens, and nothing more on standard output.
"""

import argparse
import base64
import json
import os
import select
import socket
import socketserver
import sys
import threading


class Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        # A refused request keeps the connection: clients that probe for the scheme send the login next.
        buffered = b""
        while True:
            while b"\r\n\r\n" not in buffered and len(buffered) < 65536:
                chunk = self.request.recv(4096)
                if not chunk:
                    return
                buffered += chunk
            head, buffered = buffered.split(b"\r\n\r\n", 1)
            lines = head.decode("latin-1").split("\r\n")
            method, target, _ = (lines[0].split(" ") + ["", "", ""])[:3]
            headers = {}
            for line in lines[1:]:
                if ":" in line:
                    k, v = line.split(":", 1)
                    headers[k.strip().lower()] = v.strip()
            srv = self.server
            authorised = srv.expected is None or headers.get("proxy-authorization") == srv.expected
            with srv.lock:
                with open(srv.log, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"method": method, "target": target, "authorised": authorised}) + "\n")
            if method != "CONNECT":
                self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            if authorised:
                break
            self.request.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                 b"Proxy-Authenticate: Basic realm=\"teste\"\r\nContent-Length: 0\r\n\r\n")
        host, port = target.rsplit(":", 1)
        try:
            upstream = socket.create_connection((host, int(port)), timeout=10)
        except OSError:
            self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        pair = [self.request, upstream]
        try:
            while True:
                ready, _, _ = select.select(pair, [], [], 30)
                if not ready:
                    return
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.request else self.request).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--user")
    ap.add_argument("--password", default="")
    ap.add_argument("--log", required=True)
    args = ap.parse_args()
    server = Proxy(("127.0.0.1", 0), Handler)
    server.expected = None
    if args.user:
        token = base64.b64encode(("%s:%s" % (args.user, args.password)).encode("utf-8")).decode("ascii")
        server.expected = "Basic " + token
    server.log = args.log
    server.lock = threading.Lock()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdout = open(os.devnull, "w")
    server.serve_forever()


if __name__ == "__main__":
    main()
