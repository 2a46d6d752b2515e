#!/usr/bin/env python3
"""Local simulator of the NF-e authority's layout 4.00 web services (Python 3 standard library only).

HTTPS on 127.0.0.1 demanding a client certificate issued by --client-ca; SOAP 1.2 services chosen by the
last segment of the path (see sim_services.SERVICES); a content type other than "application/soap+xml;
charset=utf-8" is refused with HTTP 415, an action the service does not answer with HTTP 500, each with a
SOAP 1.2 Fault (soap:Sender), as the authority's servers do; each message validated with `xmllint --schema`
against the official schemas of --schemas (cStat 215 when it fails) and its NF-e, event or voiding
signatures verified with `xmlsec1 --verify` (cStat 297); otherwise answered as the authority does.

  sefaz_sim.py --cert server.pem --key server-key.pem --client-ca ca.pem --schemas <PL_009_V4 folder>
                [--older-schemas <PL_006u folder>] [--layout310-schemas <PL_008i2 folder>]
                [--reform-schemas <PL_010_V1.30 folder>] [--state-dir DIR]
                [--uf 35] [--no-validate] [--no-verify] [--check-replies] [--cstat cstat.json] [--off CODES]...

Each request is decided by the authority's rules (sim_rules.RULES, their texts from --cstat) before
anything is authorised or registered; the state whose authority an address reaches is the folder before
the service's name (/ws/ES/NFeAutorizacao4.asmx), else --uf. --off turns rules off by code.

The services of the older manual (layout 2.00, the SCAN contingency and the DPEC declaration) validate
against --older-schemas, by default the folder PL_006u beside --schemas; the DPEC messages have no
official schema there and are checked by their handlers only. The layout 3.10 services (manual 5.0a:
authorisation, receipt, status, query) validate against --layout310-schemas, by default the folder
PL_008i2 beside --schemas. A batch of NF-e that carry a group of the tax
reform (IBS, CBS, the selective tax and the fields that came with them) is checked, with its replies,
against --reform-schemas, by default the folder "PL_010_V1.30" beside --schemas.

When it listens it prints "PORT <n>" on one line of standard output and writes nothing more there.

Fault switches, per request by query string (https://127.0.0.1:<port>/ws/NFeStatusServico4.asmx?fault=404)
or for every request from the JSON file <state-dir>/faults.json ({"*": {...}, "<service name>": {...}}):
  delay=<ms>       wait before answering
  fault=404        HTTP 404 without a SOAP body
  fault=http500    HTTP 500 with an HTML body
  fault=soapfault  HTTP 500 with a SOAP 1.2 Fault
  fault=drop       read the request and close the connection without an answer
  fault=malformed  HTTP 200 with a body that is not well-formed XML
  fault=nocstat    HTTP 200 with the service's envelope around a reply that holds no cStat
  fault=lost       answer the request as usual (its decision is made and kept), then close the connection
                   without sending the answer, as a call that times out after the authority decided
  close=1          answer, then close the connection (no keep-alive)
  pending=<n>      a receipt of this batch answers 105 (in processing) to its first n queries
  verdict=<cStat>  every new, well-signed NF-e of this batch is decided so: 100 (default), or its use
                   denied with 110, 301 or 302 (see sim_services.VERDICTS)
  lote=<n>         at most n documents in each DF-e distribution answer (default 50)
  wait=<s>         seconds a party must wait after a sweep that found nothing (137) before the next
                   one, else 656 (default 3600)
  docZip=corrupt   every compressed document (docZip, NFeZip, protNFeZip) is a broken gzip stream
  docZip=oversized every compressed document unpacks to more than 64 MiB
  docZip=large     every compressed document unpacks to its text and 33 MiB of blanks (two pass 64 MiB)
  bykey=<kind>     the DF-e query by key answers, instead of the key's NF-e, another key's NF-e (other),
                   the key's summary (summary) or one of its events (event)
  download=proc    the NF-e download answers an nfeProc (procNFe) instead of the two compressed parts
  forge=1          the NF-e download answers each key as another key (its check digit changed)
  off=<codes>      the authority's rules of these codes (comma-separated) are not applied (see sim_rules.RULES)
  event=136        every event of this batch that would be registered and linked (135) is registered
                   without being linked to its NF-e (136)
Every request is appended to <state-dir>/requests.jsonl (path, service, content type, SOAPAction header,
the client's port, whether the TLS session was resumed, body, status, cStat).
"""

import argparse
import base64
import datetime
import email.message
import gzip
import http.server
import json
import os
import re
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import sim_checks  # noqa: E402
import sim_rules  # noqa: E402
import sim_services  # noqa: E402

SOAP12 = "http://www.w3.org/2003/05/soap-envelope"
SOAP11 = "http://schemas.xmlsoap.org/soap/envelope/"


def envelope(service, reply):
    inner = '<%s xmlns="%s">%s</%s>' % (service.result, service.wsdl, reply, service.result)
    if service.wrapper:
        inner = '<%s xmlns="%s">%s</%s>' % (service.wrapper, service.wsdl, inner.replace(
            ' xmlns="%s"' % service.wsdl, "", 1), service.wrapper)
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">'
            '<soap:Body>%s</soap:Body></soap:Envelope>' % (SOAP12, inner))


def soap_fault(code, reason):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body><soap:Fault>'
            '<soap:Code><soap:Value>%s</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang="pt-BR">%s'
            '</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>' % (
                SOAP12, code, sim_services.escape(reason)))


def body_header(env):
    """The nfeCabecMsg of the SOAP header, or None."""
    header = env.find("{%s}Header" % SOAP12)
    return None if header is None else next((e for e in header.iter() if e.tag.endswith("nfeCabecMsg")), None)


def tidy_reason(text):
    """A detail fit for xMotivo (one line, printable, at most 255 characters with the prefix)."""
    text = re.sub(r"\s+", " ", text).strip()
    return text[:180]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "sefaz-sim"
    timeout = 60

    def setup(self):
        # The TLS handshake runs here, on the connection's own thread, so that a slow or refused client
        # never holds up the others.
        self.request.settimeout(self.timeout)
        # Head and body go out as separate writes: without this, Nagle holds the body for the client's
        # delayed acknowledgement.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        tls = self.server.tls.wrap_socket(self.request, server_side=True, do_handshake_on_connect=False)
        try:
            tls.do_handshake()
        except (ssl.SSLError, OSError):
            self.refuse(tls)
            raise
        self.request = tls
        super().setup()

    @staticmethod
    def refuse(tls):
        """After a refused handshake: the alert is on its way; under TLS 1.3 the client may already be
        sending its request. Closing with that unread would reset the connection and lose the alert, so
        the request is read and dropped until the client closes, as a well-behaved server does."""
        try:
            socket.socket.shutdown(tls, socket.SHUT_WR)
            socket.socket.settimeout(tls, 2)
            while socket.socket.recv(tls, 65536):
                pass
        except OSError:
            pass

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.reply(200, "text/plain; charset=utf-8", b"sefaz-sim\n")

    def reply(self, status, ctype, body, close=False):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def switches(self, service_name):
        opts = {}
        path = os.path.join(self.server.state_dir, "faults.json")
        if os.path.isfile(path):
            try:
                with open(path, encoding="utf-8") as f:
                    table = json.load(f)
                opts.update(table.get("*", {}))
                opts.update(table.get(service_name or "", {}))
            except (OSError, ValueError):
                pass
        query = urllib.parse.urlsplit(self.path).query
        opts.update({k: v[-1] for k, v in urllib.parse.parse_qs(query).items()})
        return {k: str(v) for k, v in opts.items()}

    def record(self, entry):
        with self.server.log_lock:
            with open(os.path.join(self.server.state_dir, "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        data = self.rfile.read(length) if length > 0 else b""
        try:
            raw, self.decoded = data.decode("utf-8"), True
        except UnicodeDecodeError:
            raw, self.decoded = data.decode("utf-8", "replace"), False
        service = sim_services.find_service(self.path)
        opts = self.switches(service.name if service else None)
        entry = {"path": self.path, "service": service.name if service else None,
                 "contentType": self.headers.get("Content-Type", ""), "soapAction": self.headers.get("SOAPAction"),
                 "peer": self.client_address[1], "tlsResumed": self.request.session_reused, "body": raw}
        if "delay" in opts:
            time.sleep(int(opts["delay"]) / 1000.0)
        fault = opts.get("fault", "")
        close = opts.get("close") == "1"
        if fault == "drop":
            return self.hang_up(dict(entry, fault="drop"))
        if fault == "404" or service is None:
            self.record(dict(entry, status=404))
            return self.reply(404, "text/html; charset=utf-8", b"<html><body>Not Found</body></html>", close)
        if fault == "http500":
            self.record(dict(entry, status=500))
            return self.reply(500, "text/html; charset=utf-8", b"<html><body>Internal Server Error</body></html>",
                              close)
        if fault == "soapfault":
            self.record(dict(entry, status=500, fault="soapfault"))
            return self.reply(500, "application/soap+xml; charset=utf-8",
                              soap_fault("soap:Receiver", "Erro interno simulado do servidor").encode("utf-8"), close)
        if fault == "malformed":
            self.record(dict(entry, status=200, fault="malformed"))
            return self.reply(200, "application/soap+xml; charset=utf-8",
                              b'<soap:Envelope xmlns:soap="%s"><soap:Body><retConsStatServ' % SOAP12.encode(), close)
        if fault == "nocstat":
            self.record(dict(entry, status=200, fault="nocstat"))
            return self.reply(200, "application/soap+xml; charset=utf-8",
                              envelope(service, "<ret xmlns=\"%s\"/>" % sim_checks.NFE_NS).encode("utf-8"), close)
        refused = self.check_headers(service, raw)
        if refused:
            status, reason, body = refused
            self.record(dict(entry, status=status, fault=reason))
            return self.reply(status, "application/soap+xml; charset=utf-8", body.encode("utf-8"), close)
        status, body = self.answer(service, raw, opts)
        entry["status"] = status
        m = re.search(r"<cStat>(\d+)</cStat>", body)
        entry["cStat"] = m.group(1) if m else None
        if fault == "lost":  # decided and kept, but the answer never reaches the caller
            return self.hang_up(dict(entry, fault="lost"))
        self.record(entry)
        self.reply(status, "application/soap+xml; charset=utf-8", body.encode("utf-8"), close)

    def hang_up(self, entry):
        """Records the request and closes the connection without answering."""
        self.record(entry)
        self.close_connection = True
        try:
            self.request.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def check_headers(self, service, raw):
        """(status, reason, Fault) when the content type or the SOAP action is not the service's, else None.
        A SOAP 1.1 envelope is left to the version check of the body."""
        if SOAP11 in raw[:2000] and SOAP12 not in raw[:2000]:
            return None
        head = email.message.Message()
        head["Content-Type"] = self.headers.get("Content-Type", "")
        charset = (head.get_param("charset") or "utf-8").lower()
        if head.get_content_type() != "application/soap+xml" or charset != "utf-8":
            return 415, "contentType", soap_fault(
                "soap:Sender", "Tipo de conteúdo não suportado: %s (esperado application/soap+xml; charset=utf-8)"
                % (self.headers.get("Content-Type") or "nenhum"))
        action = head.get_param("action") or ""
        if action.lower() not in service.actions:
            return 500, "action", soap_fault(
                "soap:Sender", "Ação SOAP não reconhecida pelo serviço %s: %s" % (service.name, action or "nenhuma"))
        return None

    def answer(self, service, raw, opts):
        try:
            env = ET.fromstring(raw)
        except ET.ParseError as e:
            return 500, soap_fault("soap:Sender", "XML mal formado: %s" % e)
        if env.tag == "{%s}Envelope" % SOAP11:
            return 500, soap_fault("soap:VersionMismatch", "Somente SOAP 1.2 (application/soap+xml) é aceito")
        body = env.find("{%s}Body" % SOAP12)
        if env.tag != "{%s}Envelope" % SOAP12 or body is None:
            return 500, soap_fault("soap:Sender", "Envelope SOAP 1.2 esperado")

        msg_text = None
        decoded, declared_in = self.decoded, raw
        zipped = next((e for e in body.iter() if e.tag.endswith("}nfeDadosMsgZip") or e.tag == "nfeDadosMsgZip"), None)
        if zipped is not None:
            try:
                unpacked = gzip.decompress(base64.b64decode((zipped.text or "").strip()))
            except (ValueError, OSError):
                unpacked = b""
            try:
                declared_in = unpacked.decode("utf-8")
            except UnicodeDecodeError:
                declared_in, decoded = unpacked.decode("utf-8", "replace"), False
            found = sim_checks.element_texts(declared_in, service.message)
        else:
            found = sim_checks.element_texts(raw, service.message)
        msg_text = sim_checks.with_nfe_namespace(found[0]) if found else ""
        declared = re.match(r"\s*<\?xml[^>]*encoding\s*=\s*[\"']([^\"']+)", declared_in)
        try:
            msg = ET.fromstring(msg_text) if msg_text else None
        except ET.ParseError:
            msg = None
        if msg is not None and msg.tag != sim_services.NFE + service.message:
            msg = None

        state = self.server.state
        ctx = dict(opts, verify=self.server.verify, pending=int(opts.get("pending", "0") or 0),
                   verdict=opts.get("verdict", "100"), event=opts.get("event", "135"), layout=service.layout,
                   authority=sim_services.authority(self.path, state.uf), rules_off=self.server.rules_off,
                   now=datetime.datetime.now(datetime.timezone.utc),
                   # where an event's detail finds the schema of its type: the current package, then the reform's
                   detail_schemas=(self.server.packages["current"], self.server.reform_schemas)
                   if self.server.validate else ())
        schemas = self.server.packages[service.package]
        if service.package == "current" and service.message == "enviNFe" and msg_text and sim_checks.holds_reform_groups(msg_text):
            schemas = self.server.reform_schemas
        why = None
        if msg is not None and self.server.validate and service.request_schema(msg):
            ok, why = sim_checks.validate(msg_text, os.path.join(schemas, service.request_schema(msg)))
            why = None if ok else tidy_reason(why)
        batch = sim_rules.Batch(found[0] if found else "", decoded, declared.group(1) if declared else None,
                                msg is not None, why, body_header(env))
        refused = sim_rules.refusal("mensagem", batch, ctx) or (
            sim_rules.refusal("lote", batch, ctx) if service.message == "enviNFe" else None)
        if refused:
            reply = service.rejection(state, msg if msg is not None else ET.Element("vazio"), *refused)
        elif msg is None:
            reply = service.rejection(state, ET.Element("vazio"), "215", "Rejeição: Falha no schema XML")
        else:
            if why is not None:
                reply = service.rejection(state, msg, "215", "Rejeição: Falha no schema XML: " + why)
            else:
                try:
                    reply = service.handler(state, msg, msg_text, ctx)
                except sim_services.Reject as r:
                    reply = service.rejection(state, msg, r.cstat, r.motivo)
        if self.server.check_replies and service.reply_schema:
            schema = service.reply_schema(msg)
            ok, why = sim_checks.validate(reply, os.path.join(schemas, schema))
            if not ok:
                return 500, soap_fault("soap:Receiver", "Resposta do simulador fora do schema: " + why)
        return 200, envelope(service, reply)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # refused handshakes and dropped clients are part of the tests


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--client-ca", help="CA the client certificate must come from; none: no client certificate")
    ap.add_argument("--schemas", required=True, help="folder of the official layout 4.00 schemas")
    ap.add_argument("--older-schemas", help="folder of the older manual's schemas (default: PL_006u beside --schemas)")
    ap.add_argument("--layout310-schemas",
                    help="folder of the layout 3.10 schemas (default: PL_008i2 beside --schemas)")
    ap.add_argument("--reform-schemas",
                    help="folder of the tax reform's schemas (default: PL_010_V1.30 beside --schemas)")
    ap.add_argument("--state-dir", default=".")
    ap.add_argument("--uf", default="35", help="state code used when a message carries none, and of the authority an address naming no "
                    "state reaches")
    ap.add_argument("--no-validate", action="store_true")
    ap.add_argument("--no-verify", action="store_true")
    ap.add_argument("--check-replies", action="store_true", help="validate every reply against its schema")
    ap.add_argument("--cstat", help="the table of status codes and their texts (default: data/cstat.json of the "
                    "shared folder, KRV_SHARED_DIR or ../shared beside the repository)")
    ap.add_argument("--off", action="append", default=[], metavar="CODES",
                    help="turn off the rules of these codes (comma-separated) for every request")
    args = ap.parse_args()
    shared = os.environ.get("KRV_SHARED_DIR") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                             "..", "shared")
    sim_rules.load_texts(args.cstat or os.path.join(shared, "data", "cstat.json"))

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.minimum_version = ssl.TLSVersion.TLSv1_2
    tls.load_cert_chain(args.cert, args.key)
    if args.client_ca:
        tls.verify_mode = ssl.CERT_REQUIRED
        tls.load_verify_locations(args.client_ca)

    server = Server(("127.0.0.1", 0), Handler)
    server.tls = tls
    server.state = sim_services.State(args.uf)
    server.state_dir = args.state_dir
    server.schemas = args.schemas
    beside = os.path.dirname(os.path.abspath(args.schemas))
    server.packages = {"current": args.schemas, "older": args.older_schemas or os.path.join(beside, "PL_006u"),
                       "3.10": args.layout310_schemas or os.path.join(beside, "PL_008i2")}
    server.reform_schemas = args.reform_schemas or os.path.join(beside, "PL_010_V1.30")
    server.validate = not args.no_validate
    server.verify = not args.no_verify
    server.check_replies = args.check_replies
    server.rules_off = {c.strip() for codes in args.off for c in codes.split(",") if c.strip()}
    server.log_lock = threading.Lock()
    os.makedirs(args.state_dir, exist_ok=True)
    sim_checks.SCRATCH_DIR = args.state_dir  # the checks' files live beside the request log

    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdout = open(os.devnull, "w")
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
