#!/usr/bin/env python3
"""Loopback SMTP server for the tests (Python 3 standard library only).

Modes: "plain" (no TLS), "starttls" (offers STARTTLS) and "implicit" (TLS from the first byte).
AUTH PLAIN, LOGIN and XOAUTH2 are checked against the configured user, password and bearer token.
Every message is recorded in the output folder as msg-<n>.json (envelope, TLS and login state, headers,
body, attachments as Base64), and every session event is appended to events.jsonl, so a test can tell
what reached the server and what the client sent on the way (credentials included).
When it listens, the server prints "PORT <n>" on one line of standard output.
"""

import argparse
import base64
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.messages = 0
        self.connections = 0
        os.makedirs(folder, exist_ok=True)

    def event(self, session, kind, **values):
        line = dict(session=session, event=kind, **values)
        with self.lock:
            with open(os.path.join(self.folder, "events.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(line) + "\n")

    def next_session(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def message(self, record):
        with self.lock:
            self.messages += 1
            name = os.path.join(self.folder, "msg-%d.json" % self.messages)
            with open(name + ".tmp", "w", encoding="utf-8") as f:
                json.dump(record, f, indent=1)
            os.replace(name + ".tmp", name)


def parse_message(data):
    msg = email.message_from_bytes(data, policy=email.policy.default)
    headers = [[k, str(v)] for k, v in msg.items()]
    raw_headers = data.split(b"\r\n\r\n", 1)[0].decode("utf-8", "replace")
    body = None
    body_type = None
    attachments = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        filename = part.get_filename()
        payload = part.get_payload(decode=True) or b""
        if filename is not None or part.get_content_disposition() == "attachment":
            attachments.append(dict(filename=filename, content_type=part.get_content_type(),
                                    data=base64.b64encode(payload).decode("ascii")))
        elif body is None:
            body_type = part.get_content_type()
            charset = part.get_content_charset() or "utf-8"
            body = payload.decode(charset, "replace")
    return dict(raw=data.decode("utf-8", "replace"), headers=headers, raw_headers=raw_headers,
                body=body, body_type=body_type,
                attachments=attachments)


class Session:
    def __init__(self, server, conn, number):
        self.server = server
        self.conn = conn
        self.number = number
        self.tls = False
        self.buffer = b""
        self.authenticated = None  # mechanism that succeeded
        self.reset()

    def reset(self):
        self.mail_from = None
        self.rcpt_to = []

    def ev(self, kind, **values):
        self.server.recorder.event(self.number, kind, tls=self.tls, **values)

    def send(self, text):
        self.conn.sendall((text + "\r\n").encode("utf-8"))

    def readline(self):
        while b"\r\n" not in self.buffer:
            chunk = self.conn.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line.decode("utf-8", "replace")

    def start_tls(self):
        self.conn = self.server.context.wrap_socket(self.conn, server_side=True)
        self.tls = True
        self.buffer = b""

    def check_login(self, mechanism, user, secret):
        opts = self.server.options
        expected = opts.token if mechanism == "XOAUTH2" else opts.password
        ok = user == opts.user and expected is not None and secret == expected
        self.ev("auth", mechanism=mechanism, user=user, secret=secret, ok=ok)
        if ok:
            self.authenticated = mechanism
            self.send("235 2.7.0 Authentication successful")
        else:
            self.send("535 5.7.8 Authentication credentials invalid")

    def auth(self, args):
        parts = args.split()
        mechanism = parts[0].upper() if parts else ""
        initial = parts[1] if len(parts) > 1 else None
        if self.authenticated:
            self.send("503 5.5.1 Already authenticated")
            return
        try:
            if mechanism == "PLAIN":
                if initial is None:
                    self.send("334 ")
                    initial = self.readline()
                fields = base64.b64decode(initial).decode("utf-8").split("\0")
                self.check_login("PLAIN", fields[1], fields[2])
            elif mechanism == "LOGIN":
                if initial is None:
                    self.send("334 " + base64.b64encode(b"Username:").decode())
                    initial = self.readline()
                user = base64.b64decode(initial).decode("utf-8")
                self.send("334 " + base64.b64encode(b"Password:").decode())
                password = base64.b64decode(self.readline()).decode("utf-8")
                self.check_login("LOGIN", user, password)
            elif mechanism == "XOAUTH2":
                if initial is None:
                    self.send("334 ")
                    initial = self.readline()
                text = base64.b64decode(initial).decode("utf-8")
                fields = dict(f.split("=", 1) for f in text.split("\x01") if "=" in f)
                bearer = fields.get("auth", "")
                token = bearer[len("Bearer "):] if bearer.startswith("Bearer ") else None
                self.check_login("XOAUTH2", fields.get("user"), token)
            else:
                self.send("504 5.5.4 Unrecognized authentication type")
        except (ValueError, IndexError, UnicodeDecodeError):
            self.ev("auth", mechanism=mechanism, malformed=True, ok=False)
            self.send("501 5.5.2 Malformed authentication data")

    def ehlo(self, greeting):
        opts = self.server.options
        lines = ["localhost greets " + greeting, "8BITMIME", "SIZE 52428800"]
        if opts.mode == "starttls" and not self.tls:
            lines.append("STARTTLS")
        lines.append("AUTH PLAIN LOGIN XOAUTH2")
        for i, line in enumerate(lines):
            self.send(("250 " if i == len(lines) - 1 else "250-") + line)

    def data(self):
        self.send("354 End data with <CR><LF>.<CR><LF>")
        lines = []
        while True:
            line = self.readline()
            if line == ".":
                break
            lines.append(line[1:] if line.startswith(".") else line)
        raw = ("\r\n".join(lines) + "\r\n").encode("utf-8")
        record = dict(session=self.number, tls=self.tls, auth=self.authenticated,
                      mail_from=self.mail_from, rcpt_to=self.rcpt_to)
        record.update(parse_message(raw))
        self.server.recorder.message(record)
        self.ev("message", rcpt_to=self.rcpt_to)
        self.send("250 2.0.0 Ok: queued")
        self.reset()

    def run(self):
        opts = self.server.options
        if opts.mode == "implicit":
            self.start_tls()
        self.ev("connect")
        if self.number <= opts.drop_connections:
            self.ev("dropped")
            return
        self.send("220 localhost ESMTP test server")
        while True:
            line = self.readline()
            verb, _, args = line.partition(" ")
            verb = verb.upper()
            self.ev("command", verb=verb)
            if verb in ("EHLO", "HELO"):
                self.ehlo(args)
            elif verb == "STARTTLS" and opts.mode == "starttls" and not self.tls:
                self.send("220 2.0.0 Ready to start TLS")
                self.start_tls()
                self.authenticated = None
            elif verb == "AUTH":
                self.auth(args)
            elif verb == "MAIL":
                if opts.user and not self.authenticated:
                    self.send("530 5.7.0 Authentication required")
                    continue
                self.mail_from = args.partition(":")[2].strip().split(" ")[0].strip("<>")
                self.send("250 2.1.0 Ok")
            elif verb == "RCPT":
                self.rcpt_to.append(args.partition(":")[2].strip().split(" ")[0].strip("<>"))
                self.send("250 2.1.5 Ok")
            elif verb == "DATA":
                self.data()
            elif verb == "RSET":
                self.reset()
                self.send("250 2.0.0 Ok")
            elif verb == "NOOP":
                self.send("250 2.0.0 Ok")
            elif verb == "QUIT":
                self.send("221 2.0.0 Bye")
                return
            else:
                self.send("502 5.5.2 Command not recognized")


class Server:
    def __init__(self, options):
        self.options = options
        self.recorder = Recorder(options.out)
        self.context = None
        if options.mode != "plain":
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(options.cert, options.key)

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.options.port))
        listener.listen(16)
        print("PORT %d" % listener.getsockname()[1], flush=True)
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def handle(self, conn):
        session = None
        try:
            session = Session(self, conn, self.recorder.next_session())
            session.run()
        except (ConnectionError, ssl.SSLError, OSError) as e:
            if session is not None:
                session.ev("closed", reason=str(e))
        finally:
            try:
                (session.conn if session else conn).close()
            except OSError:
                pass


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--mode", choices=("plain", "starttls", "implicit"), default="plain")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert", help="server certificate (PEM) for the TLS modes")
    p.add_argument("--key", help="its private key (PEM)")
    p.add_argument("--user", default="", help="login required before MAIL when set")
    p.add_argument("--password", default=None)
    p.add_argument("--token", default=None, help="bearer token accepted by XOAUTH2")
    p.add_argument("--out", required=True, help="folder that receives the records")
    p.add_argument("--drop-connections", type=int, default=0,
                   help="close the first N connections without a greeting")
    options = p.parse_args()
    if options.mode != "plain" and not (options.cert and options.key):
        p.error("--cert and --key are needed for TLS")
    try:
        Server(options).serve()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
