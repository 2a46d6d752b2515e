"""What the authority refuses, as one table: each rule is a code, the subject it is about (the batch, one
NF-e, one voiding, one event, one query) and its test; its text is the authority's own, read from the
table of status codes (cstat.json). The rules of a subject are tried in the table's order before
anything is authorised or registered; the first one that fails is the answer.

A test returns None when the subject passes, else the values of the text's placeholders (a dict, empty
when the text has none). A rule is turned off by its code (the option --off or the switch off=<codes>)."""

import base64
import datetime
import json
import os
import re
import xml.etree.ElementTree as ET
from decimal import Decimal, InvalidOperation

import sim_checks

NFE = "{%s}" % sim_checks.NFE_NS
TZ = datetime.timezone(datetime.timedelta(hours=-3))

TEXTS = {}  # cStat -> xMotivo, from the status-code table


def load_texts(path):
    with open(path, encoding="utf-8") as f:
        TEXTS.update({row["cod"]: row["msg"] for row in json.load(f)})


def text(code, fills=None):
    """The authority's text of a code, its placeholders ("[nRec:999...]") filled from fills or dropped."""
    fills = fills or {}

    def fill(m):
        return "%s[%s:%s]" % (m.group(1), m.group(2), fills[m.group(2)]) if m.group(2) in fills else ""
    filled = re.sub(r"(\s*)\[(\w+):\s*9+\]", fill, TEXTS[code]).strip()
    # The replies' schemas take Latin-1 text only: the table's typographic dashes and quotes go plain.
    return filled.translate(PLAIN)


PLAIN = str.maketrans({"\u2013": "-", "\u2014": "-", "\u201c": '"', "\u201d": '"', "\u2018": "'", "\u2019": "'"})


def _text_of(elem, path, default=""):
    found = elem.find(path.replace("nfe:", NFE)) if elem is not None else None
    return found.text.strip() if found is not None and found.text else default


def _money(value):
    try:
        return Decimal(value or "0")
    except InvalidOperation:
        return Decimal("0")


def check_digit(digits43):
    """The modulo-11 check digit of the first 43 digits of an access key."""
    total, weight = 0, 2
    for c in reversed(digits43):
        total += int(c) * weight
        weight = 2 if weight == 9 else weight + 1
    dv = 11 - total % 11
    return "0" if dv >= 10 else str(dv)


def key_well_formed(chave):
    """44 digits whose last is the check digit of the others."""
    return len(chave) == 44 and chave.isdigit() and chave[43] == check_digit(chave[:43])


def parse_time(value):
    try:
        when = datetime.datetime.fromisoformat(value)
    except (TypeError, ValueError):
        return None
    return when if when.tzinfo else when.replace(tzinfo=TZ)


# --- the signer's certificate -----------------------------------------------------------------------

_ICP_CNPJ = re.compile(rb"\x06\x05\x60\x4c\x01\x03\x03\xa0.[\x04\x0c\x13](.)(\d{14})", re.S)
_COMMON_NAME = re.compile(rb"\x06\x03\x55\x04\x03[\x0c\x13\x14\x1e](.)", re.S)


def signer_cnpj(element_text):
    """The CNPJ of the certificate in the element's first signature: the ICP-Brasil field of its
    alternative names, else the digits after the last ':' of its subject's common name; "" when none."""
    m = re.search(r"<(?:\w+:)?X509Certificate>([^<]*)<", element_text)
    if not m:
        return ""
    try:
        der = base64.b64decode(re.sub(r"\s+", "", m.group(1)))
    except ValueError:
        return ""
    icp = _ICP_CNPJ.search(der)
    if icp:
        return icp.group(2).decode()
    names = [der[n.end():n.end() + n.group(1)[0]] for n in _COMMON_NAME.finditer(der)]
    if not names:  # the subject comes after the issuer
        return ""
    tail = names[-1].decode("utf-8", "replace").rsplit(":", 1)[-1]
    return tail if len(tail) == 14 and tail.isdigit() else ""


def cnpj_base_differs(cnpj, element_text):
    signer = signer_cnpj(element_text)
    return bool(cnpj and signer) and cnpj[:8] != signer[:8]


# --- subjects ---------------------------------------------------------------------------------------

class Batch:
    """A message as received: its data area's text (root element as it stands in the body)."""

    def __init__(self, found_text, decoded, declared, root_ok, schema_error, cabec):
        self.found_text = found_text    # the message element as it stands, or "" when missing
        self.decoded = decoded          # the data area's bytes were UTF-8
        self.declared = declared        # the encoding its XML declaration names, or None
        self.root_ok = root_ok          # the message's root is the service's
        self.schema_error = schema_error  # first error line of the schema check, or None
        self.cabec = cabec              # the nfeCabecMsg element of the SOAP header, or None


class NFe:
    """One NF-e of a batch, with what the rules read of it."""

    def __init__(self, state, ctx, nfe_text):
        self.state, self.ctx, self.text = state, ctx, nfe_text
        root = ET.fromstring(sim_checks.with_nfe_namespace(nfe_text))
        self.inf = root.find(NFE + "infNFe")
        self.chave = self.inf.get("Id", "")[3:] if self.inf is not None else ""
        self.ide = lambda n: _text_of(self.inf, "nfe:ide/nfe:" + n)
        self.emit = _text_of(self.inf, "nfe:emit/nfe:CNPJ") or _text_of(self.inf, "nfe:emit/nfe:CPF")
        self.tot = lambda n: _money(_text_of(self.inf, "nfe:total/nfe:ICMSTot/nfe:" + n))
        self.numbers = (self.emit, self.ide("mod"), self.ide("serie").lstrip("0") or "0",
                        int(self.ide("nNF") or 0))

    def emission(self):
        """The emission date-time (layout 2.00: the date, at its start, in Brasília's zone)."""
        return self.ide("dhEmi") or (self.ide("dEmi") + "T00:00:00-03:00" if self.ide("dEmi") else "")

    def composed(self):
        """The 43 digits the key is made of, from the NF-e's own fields."""
        dh = self.emission()
        return "".join([self.ide("cUF").zfill(2), dh[2:4] + dh[5:7], self.emit.zfill(14), self.ide("mod").zfill(2),
                        self.ide("serie").zfill(3), self.ide("nNF").zfill(9), self.ide("tpEmis"), self.ide("cNF").zfill(8)])


class Inut:
    def __init__(self, state, ctx, inf, raw):
        self.state, self.ctx, self.raw = state, ctx, raw
        self.f = lambda n: _text_of(inf, "nfe:" + n)
        self.range = (int(self.f("nNFIni") or 0), int(self.f("nNFFin") or 0))
        self.series = (self.f("CNPJ"), self.f("mod"), self.f("serie").lstrip("0") or "0")


class Evento:
    def __init__(self, state, ctx, inf, ev_text):
        self.state, self.ctx, self.text = state, ctx, ev_text
        self.chave = _text_of(inf, "nfe:chNFe")
        self.tp = _text_of(inf, "nfe:tpEvento")
        self.author = _text_of(inf, "nfe:CNPJ")
        self.events = state.events.get(self.chave, [])
        self.cancelled = any("<tpEvento>110111</tpEvento>" in e or "<tpEvento>110112</tpEvento>" in e
                             for e in self.events)
        found = sim_checks.element_texts(ev_text, "detEvento")
        self.detail = found[0] if found else ""
        m = re.match(r'<(?:\w+:)?detEvento\b[^>]*\sversao\s*=\s*"([^"]*)"', self.detail)
        self.detail_version = m.group(1) if m else ""


# --- the tests ----------------------------------------------------------------------------------------

def _data_area_not_utf8(b):
    if not b.decoded:
        return {}
    return {} if b.declared and b.declared.lower().replace("_", "-") not in ("utf-8", "utf8") else None


def _prefixed(b):
    return {} if re.search(r"<[A-Za-z_][\w.-]*:[A-Za-z_]", b.found_text) else None


def _header_bad(b):
    """A header the layout no longer demands is still checked for what it holds."""
    if b.cabec is None:
        return None
    cuf, versao = b.cabec.find("{*}cUF"), b.cabec.find("{*}versaoDados")
    bad = (cuf is not None and (cuf.text or "").strip() not in STATE_CODES) or (
        versao is not None and not re.fullmatch(r"\d\.\d\d", (versao.text or "").strip()))
    return {} if bad else None


def _emission(n):
    return parse_time(n.emission())


EMISSION_AHEAD = datetime.timedelta(minutes=5)   # the clocks of issuer and authority may differ this much
EMISSION_BEHIND = datetime.timedelta(days=30)


def _voided(state, series, number):
    return any(v["series"] == series and v["range"][0] <= number <= v["range"][1] for v in state.voided)


def _sum_items(n):
    return sum((_money(_text_of(d, "nfe:prod/nfe:vProd")) for d in n.inf.findall(NFE + "det")
                if _text_of(d, "nfe:prod/nfe:indTot", "1") == "1"), Decimal("0"))


def _item_value_off(n):
    for d in n.inf.findall(NFE + "det"):
        q, v = _money(_text_of(d, "nfe:prod/nfe:qCom")), _money(_text_of(d, "nfe:prod/nfe:vUnCom"))
        if abs(_money(_text_of(d, "nfe:prod/nfe:vProd")) - q * v) > Decimal("0.01"):
            return {}
    return None


def _total_off(n):
    t = n.tot
    expected = (t("vProd") - t("vDesc") - t("vICMSDeson") + t("vST") + t("vFCPST") + t("vFrete") + t("vSeg") +
                t("vOutro") + t("vII") + t("vIPI") + t("vIPIDevol") +
                _money(_text_of(n.inf, "nfe:total/nfe:ISSQNtot/nfe:vServ")))
    return {} if abs(expected - t("vNF")) > Decimal("0.005") else None


def _duplicate(n):
    known = n.state.nfe.get(n.chave)
    return {"nRec": known["nRec"]} if known is not None and known["cStat"] == "100" else None


def _duplicate_denied(n):
    known = n.state.nfe.get(n.chave)
    return {"nRec": known["nRec"]} if known is not None and known["cStat"] != "100" else None


def _duplicate_numbers(n):
    other = n.state.numbered.get(n.numbers)
    return {"chNFe": other, "nRec": n.state.nfe[other]["nRec"]} if other and other != n.chave else None


def _range_used(i):
    lo, hi = i.range
    return {} if any(v["numbers"][:3] == i.series and lo <= v["numbers"][3] <= hi for v in i.state.nfe.values()) else None


def _range_same(i):
    return {} if any(v["series"] == i.series and v["range"] == i.range for v in i.state.voided) else None


def _range_overlaps(i):
    lo, hi = i.range
    return {} if any(v["series"] == i.series and v["range"][0] <= hi and lo <= v["range"][1]
                     for v in i.state.voided) else None


def _event_cancelled(e):
    if not e.cancelled or e.tp in ("110111", "110112"):
        return None
    return {"nRec": e.state.nfe[e.chave]["nRec"]} if e.chave in e.state.nfe else {}


# The events whose author is the tax authority itself: no certificate of a taxpayer may send one.
AUTHORITY_EVENTS = {"411500", "411501", "411502", "411503"}


def _detail_schema(e):
    """The event type's own schema of its detail (e<tpEvento>_v<versao>.xsd), from the first package of
    the context that holds it; None when none does."""
    name = "e%s_v%s.xsd" % (e.tp, e.detail_version)
    for folder in e.ctx.get("detail_schemas", ()):
        if os.path.isfile(os.path.join(folder, name)):
            return os.path.join(folder, name)
    return None


def _type_unknown(e):
    return {} if e.ctx.get("detail_schemas") and _detail_schema(e) is None else None


def _detail_off(e):
    """The detail checked against its type's own schema, after the batch's (which takes any detail)."""
    xsd = _detail_schema(e) if e.ctx.get("detail_schemas") else None
    if xsd is None:
        return None
    ok, _ = sim_checks.validate(sim_checks.with_nfe_namespace(e.detail), xsd)
    return None if ok else {}


def _authority_differs(cuf, ctx):
    return {} if ctx.get("authority") and cuf != ctx["authority"] else None


class Rule:
    def __init__(self, code, subject, test):
        self.code, self.subject, self.test = code, subject, test


# Subjects: "lote" (the authorisation batch), "mensagem" (any message), "nfe", "inut", "evento",
# "consulta" (a query by key). The order within a subject is the order they are tried in.
RULES = [
    Rule("402", "mensagem", _data_area_not_utf8),
    Rule("404", "mensagem", _prefixed),
    Rule("242", "mensagem", _header_bad),
    Rule("565", "lote", lambda b: None if b.root_ok else {}),
    Rule("225", "lote", lambda b: None if b.schema_error is None else {}),
    Rule("213", "nfe", lambda n: {} if cnpj_base_differs(n.emit if len(n.emit) == 14 else "", n.text) else None),
    Rule("226", "nfe", lambda n: _authority_differs(n.ide("cUF"), n.ctx)),
    Rule("502", "nfe", lambda n: None if n.chave == n.composed() + n.ide("cDV") else {}),
    Rule("253", "nfe", lambda n: None if n.ide("cDV") == check_digit(n.composed()) else {}),
    Rule("703", "nfe", lambda n: {} if _emission(n) and _emission(n) > n.ctx["now"] + EMISSION_AHEAD else None),
    Rule("228", "nfe", lambda n: {} if _emission(n) and _emission(n) < n.ctx["now"] - EMISSION_BEHIND else None),
    Rule("206", "nfe", lambda n: {} if _voided(n.state, n.numbers[:3], n.numbers[3]) else None),
    Rule("629", "nfe", _item_value_off),
    Rule("564", "nfe", lambda n: {} if _sum_items(n) != n.tot("vProd") else None),
    Rule("610", "nfe", _total_off),
    Rule("204", "nfe", _duplicate),
    Rule("205", "nfe", _duplicate_denied),
    Rule("539", "nfe", _duplicate_numbers),
    Rule("213", "inut", lambda i: {} if cnpj_base_differs(i.f("CNPJ"), i.raw) else None),
    Rule("226", "inut", lambda i: _authority_differs(i.f("cUF"), i.ctx)),
    Rule("224", "inut", lambda i: {} if i.range[0] > i.range[1] else None),
    Rule("563", "inut", _range_same),
    Rule("256", "inut", _range_overlaps),
    Rule("241", "inut", _range_used),
    Rule("491", "evento", _type_unknown),
    Rule("493", "evento", _detail_off),
    Rule("236", "evento", lambda e: None if key_well_formed(e.chave) else {}),
    Rule("213", "evento", lambda e: {} if cnpj_base_differs(e.author, e.text) else None),
    Rule("576", "evento", lambda e: {} if e.tp in AUTHORITY_EVENTS else None),
    Rule("494", "evento", lambda e: None if e.chave in e.state.nfe or e.tp == "110140" else {}),
    Rule("420", "evento", lambda e: {} if e.cancelled and e.tp in ("110111", "110112") else None),
    Rule("218", "evento", _event_cancelled),
    Rule("236", "consulta", lambda chave: None if key_well_formed(chave) else {}),
]

STATE_CODES = {"11", "12", "13", "14", "15", "16", "17", "21", "22", "23", "24", "25", "26", "27", "28", "29", "31",
               "32", "33", "35", "41", "42", "43", "50", "51", "52", "53", "91"}


def turned_off(ctx):
    return ctx.get("rules_off", set()) | {c.strip() for c in ctx.get("off", "").split(",") if c.strip()}


def refusal(subject_kind, subject, ctx):
    """(cStat, xMotivo) of the first rule of the kind the subject fails, or None."""
    off = turned_off(ctx)
    for rule in RULES:
        if rule.subject != subject_kind or rule.code in off:
            continue
        fills = rule.test(subject)
        if fills is not None:
            return rule.code, text(rule.code, fills)
    return None
