"""The authority's layout 4.00 services, one row of SERVICES each: the address names that reach it, the
SOAP actions it answers, the message it takes, the schemas of request and reply, and the handler that
answers as the authority does. The rows of the older manual (layout 2.00: the national SCAN contingency
and the DPEC declaration) answer in their own layout; their schemas are those of the older package. The
rows of layout 3.10 (authorisation, receipt, status and query) answer in that layout, checked against its
own package and by the same rules.
State (receipts, authorised NF-e, events, DF-e documents, DPEC declarations) lives in memory for the run."""

import base64
import datetime
import gzip
import threading
import time
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

import sim_checks
import sim_rules
from sim_rules import key_well_formed  # noqa: F401 (the DPEC declaration's keys)

NFE = "{%s}" % sim_checks.NFE_NS
WSDL = "http://www.portalfiscal.inf.br/nfe/wsdl/"
VER_APLIC = "SIM_PL009_V4"


def now_text():
    tz = datetime.timezone(datetime.timedelta(hours=-3))
    return datetime.datetime.now(tz).replace(microsecond=0).isoformat()


def tag(name, value):
    return "<%s>%s</%s>" % (name, escape(str(value)), name)


def answer_time(layout):
    """The time of the answer (dhRecbto) is in the replies of layout 3.10 on, not in those of 2.00/2.01."""
    return tag("dhRecbto", now_text()) if layout not in ("2.00", "2.01") else ""


def text_of(elem, path, default=""):
    found = elem.find(path.replace("nfe:", NFE)) if elem is not None else None
    return found.text.strip() if found is not None and found.text else default


class Reject(Exception):
    """A message refused as a whole, answered in the service's reply with this status."""

    def __init__(self, cstat, motivo):
        super().__init__(motivo)
        self.cstat = cstat
        self.motivo = motivo


class State:
    def __init__(self, uf):
        self.lock = threading.RLock()  # a step under the lock may take a number, which takes it again
        self.uf = uf
        self.seq = 0
        self.receipts = {}    # nRec -> {"prot": [protNFe texts], "pending": n, "cUF": ..}
        self.nfe = {}         # chNFe -> {"nfe": text, "prot": text, "cStat": .., "nRec": .., "numbers": ..}
        self.voided = []      # {"series": (CNPJ, mod, serie), "range": (first, last)} of each voiding
        self.numbered = {}    # (CNPJ, mod, serie, nNF) -> chNFe of the NF-e registered with those numbers
        self.events = {}      # chNFe -> [procEventoNFe texts]
        self.docs = []        # (NSU, schema name, xml text) for the DF-e distribution
        self.dfe_idle = {}    # interested party -> when a sweep of it last found nothing new (137)
        self.dpec = {}        # nRegDPEC -> {"ret": retDPEC text, "keys": [chNFe]}

    def next_number(self):
        with self.lock:
            self.seq += 1
            return self.seq

    def protocol(self, cuf):
        yy = datetime.date.today().strftime("%y")
        return "1%s%s%010d" % (cuf, yy, self.next_number())

    def receipt_number(self, cuf):
        return "%s1%012d" % (cuf, self.next_number())

    def add_doc(self, schema, xml_text):
        with self.lock:
            nsu = "%015d" % (len(self.docs) + 1)
            self.docs.append((nsu, schema, xml_text))


# --- NF-e authorisation ------------------------------------------------------------------------------

# What the authority decides on an NF-e that is well signed and new: authorised, or its use denied
# (the NF-e is registered as denied, with a protocol). The switch verdict=<cStat> picks the decision for
# every NF-e of a batch; without it each one is authorised.
VERDICTS = {
    "100": "Autorizado o uso da NF-e",
    "110": "Uso Denegado",
    "301": "Uso Denegado: Irregularidade fiscal do emitente",
    "302": "Uso Denegado: Irregularidade fiscal do destinatário",
}


def refusal(kind, subject, ctx, signed):
    """(cStat, xMotivo) of what the authority refuses of a signed document, its signature first; else None.
    Taken under the state's lock, with the registration that follows it."""
    if not signed:
        return "297", "Rejeição: Assinatura difere do calculado"
    return sim_rules.refusal(kind, subject, ctx)


def prot_nfe(state, tp_amb, nfe_text, ctx, nrec):
    """The authority's verdict on one NF-e of a batch (received under the receipt nrec): its protNFe text."""
    layout = ctx.get("layout", "4.00")
    nfe = sim_rules.NFe(state, ctx, nfe_text)
    root = ET.fromstring(sim_checks.with_nfe_namespace(nfe_text))
    chave = nfe.chave
    body = [tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC), tag("chNFe", chave), tag("dhRecbto", now_text())]
    verdict = ctx.get("verdict", "100")
    verdict = verdict if verdict in VERDICTS else "100"
    registered = None
    signed = not ctx["verify"] or sim_checks.verify_signature(nfe_text, "infNFe")
    # The decision and the registration are one step: two copies of an NF-e sent together are one NF-e
    # and a duplicate.
    with state.lock:
        refused = refusal("nfe", nfe, ctx, signed)
        if refused:
            body += [tag("cStat", refused[0]), tag("xMotivo", refused[1])]
        else:
            body += [tag("nProt", state.protocol(chave[:2])), tag("digVal", sim_checks.digest_value(nfe_text)),
                     tag("cStat", verdict), tag("xMotivo", VERDICTS[verdict])]
            registered = verdict
        prot = '<protNFe versao="%s"><infProt>%s</infProt></protNFe>' % (layout, "".join(body))
        if registered:
            state.nfe[chave] = {"nfe": sim_checks.with_nfe_namespace(nfe_text), "prot": prot, "cStat": registered,
                                "nRec": nrec, "numbers": nfe.numbers}
            state.numbered.setdefault(nfe.numbers, chave)
    if registered == "100":
        # the NF-e inherits the namespace of nfeProc, as it did that of the batch
        proc = '<nfeProc xmlns="%s" versao="%s">%s%s</nfeProc>' % (sim_checks.NFE_NS, layout, nfe_text, prot)
        state.add_doc("resNFe_v1.01.xsd", res_nfe(root, chave, prot))
        state.add_doc("procNFe_v%s.xsd" % layout, proc)
    return prot


def res_nfe(nfe, chave, prot):
    """The summary the national environment distributes of an authorised NF-e."""
    p = ET.fromstring(prot).find("infProt")
    issuer = next((n for n in ("CNPJ", "CPF") if text_of(nfe, ".//nfe:emit/nfe:" + n)), "CNPJ")
    return '<resNFe xmlns="%s" versao="1.01">%s</resNFe>' % (sim_checks.NFE_NS, "".join([
        tag("chNFe", chave), tag(issuer, text_of(nfe, ".//nfe:emit/nfe:" + issuer)),
        tag("xNome", text_of(nfe, ".//nfe:emit/nfe:xNome")), tag("IE", text_of(nfe, ".//nfe:emit/nfe:IE")),
        tag("dhEmi", text_of(nfe, ".//nfe:ide/nfe:dhEmi")), tag("tpNF", text_of(nfe, ".//nfe:ide/nfe:tpNF", "1")),
        tag("vNF", text_of(nfe, ".//nfe:total/nfe:ICMSTot/nfe:vNF", "0.00")), tag("digVal", text_of(p, "digVal")),
        tag("dhRecbto", text_of(p, "dhRecbto")), tag("nProt", text_of(p, "nProt")), tag("cSitNFe", "1")]))


def res_evento(inf, ret):
    """The summary the national environment distributes of a registered event."""
    r = ET.fromstring(ret).find("infEvento")
    author = next((n for n in ("CNPJ", "CPF") if text_of(inf, "nfe:" + n)), "CNPJ")
    return '<resEvento xmlns="%s" versao="1.01">%s</resEvento>' % (sim_checks.NFE_NS, "".join([
        tag("cOrgao", text_of(inf, "nfe:cOrgao")), tag(author, text_of(inf, "nfe:" + author)),
        tag("chNFe", text_of(inf, "nfe:chNFe")), tag("dhEvento", text_of(inf, "nfe:dhEvento")),
        tag("tpEvento", text_of(inf, "nfe:tpEvento")), tag("nSeqEvento", text_of(inf, "nfe:nSeqEvento", "1")),
        tag("xEvento", text_of(r, "xEvento")), tag("dhRecbto", text_of(r, "dhRegEvento")),
        tag("nProt", text_of(r, "nProt"))]))


def handle_autorizacao(state, msg, raw, ctx):
    tp_amb = text_of(msg, "nfe:tpAmb", "2")
    nfes = sim_checks.element_texts(raw, "NFe")
    cuf = state.uf
    if nfes:
        inf = ET.fromstring(sim_checks.with_nfe_namespace(nfes[0])).find(NFE + "infNFe")
        if inf is not None and len(inf.get("Id", "")) == 47:
            cuf = inf.get("Id")[3:5]
    head = [tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC)]
    layout = ctx.get("layout", "4.00")
    nrec = state.receipt_number(cuf)
    prots = [prot_nfe(state, tp_amb, n, ctx, nrec) for n in nfes]
    if text_of(msg, "nfe:indSinc") == "1" and len(nfes) == 1:
        return ('<retEnviNFe xmlns="%s" versao="%s">%s%s%s%s%s%s</retEnviNFe>' % (
            sim_checks.NFE_NS, layout, "".join(head), tag("cStat", "104"), tag("xMotivo", "Lote processado"),
            tag("cUF", cuf), tag("dhRecbto", now_text()), prots[0]))
    with state.lock:
        state.receipts[nrec] = {"prot": prots, "pending": ctx["pending"], "cUF": cuf}
    return ('<retEnviNFe xmlns="%s" versao="%s">%s%s%s%s%s<infRec>%s%s</infRec></retEnviNFe>' % (
        sim_checks.NFE_NS, layout, "".join(head), tag("cStat", "103"), tag("xMotivo", "Lote recebido com sucesso"),
        tag("cUF", cuf), tag("dhRecbto", now_text()), tag("nRec", nrec), tag("tMed", "1")))


def handle_ret_autorizacao(state, msg, raw, ctx):
    tp_amb = text_of(msg, "nfe:tpAmb", "2")
    nrec = text_of(msg, "nfe:nRec")
    with state.lock:
        rec = state.receipts.get(nrec)
        pending = rec is not None and rec["pending"] > 0
        if pending:
            rec["pending"] -= 1
    cuf = rec["cUF"] if rec else (nrec[:2] if len(nrec) == 15 else state.uf)
    head = "".join([tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC), tag("nRec", nrec)])
    if rec is None:
        status = (tag("cStat", "106") + tag("xMotivo", "Rejeição: Lote não localizado"), "")
    elif pending:
        status = (tag("cStat", "105") + tag("xMotivo", "Lote em processamento"), "")
    else:
        status = (tag("cStat", "104") + tag("xMotivo", "Lote processado"), "".join(rec["prot"]))
    layout = ctx.get("layout", "4.00")
    when = answer_time(layout)
    return '<retConsReciNFe xmlns="%s" versao="%s">%s%s%s%s%s</retConsReciNFe>' % (
        sim_checks.NFE_NS, layout, head, status[0], tag("cUF", cuf), when, status[1])


def handle_consulta(state, msg, raw, ctx):
    tp_amb = text_of(msg, "nfe:tpAmb", "2")
    chave = text_of(msg, "nfe:chNFe")
    refused = sim_rules.refusal("consulta", chave, ctx)
    if refused:
        raise Reject(*refused)
    cuf = chave[:2] if len(chave) == 44 else state.uf
    head = "".join([tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC)])
    known = state.nfe.get(chave)
    events = state.events.get(chave, [])
    if known is None:
        status, extra = tag("cStat", "217") + tag("xMotivo", "Rejeição: NF-e não consta na base de dados da SEFAZ"), ""
    elif known["cStat"] != "100":
        status, extra = tag("cStat", known["cStat"]) + tag("xMotivo", VERDICTS[known["cStat"]]), known["prot"]
    elif any("<tpEvento>110111</tpEvento>" in e for e in events):
        status = tag("cStat", "101") + tag("xMotivo", "Cancelamento de NF-e homologado")
        extra = known["prot"] + "".join(events)
    else:
        status, extra = tag("cStat", "100") + tag("xMotivo", "Autorizado o uso da NF-e"), known["prot"] + "".join(events)
    layout = ctx.get("layout", "4.00")
    when = answer_time(layout)
    return '<retConsSitNFe xmlns="%s" versao="%s">%s%s%s%s%s%s</retConsSitNFe>' % (
        sim_checks.NFE_NS, layout, head, status, tag("cUF", cuf), when, tag("chNFe", chave), extra)


def handle_status(state, msg, raw, ctx):
    return '<retConsStatServ xmlns="%s" versao="%s">%s</retConsStatServ>' % (
        sim_checks.NFE_NS, ctx.get("layout", "4.00"), "".join([
        tag("tpAmb", text_of(msg, "nfe:tpAmb", "2")), tag("verAplic", VER_APLIC), tag("cStat", "107"),
        tag("xMotivo", "Serviço em Operação"), tag("cUF", text_of(msg, "nfe:cUF", state.uf)),
        tag("dhRecbto", now_text()), tag("tMed", "1")]))


def handle_inutilizacao(state, msg, raw, ctx):
    inf = msg.find(NFE + "infInut")
    tp_amb = text_of(inf, "nfe:tpAmb", "2")
    cuf = text_of(inf, "nfe:cUF", state.uf)
    inut = sim_rules.Inut(state, ctx, inf, raw)
    signed = not ctx["verify"] or sim_checks.verify_signature(raw, "infInut")
    with state.lock:
        refused = refusal("inut", inut, ctx, signed)
        if refused:
            status, nprot = tag("cStat", refused[0]) + tag("xMotivo", refused[1]), ""
        else:
            status = tag("cStat", "102") + tag("xMotivo", "Inutilização de número homologado")
            nprot = tag("nProt", state.protocol(cuf))
            state.voided.append({"series": inut.series, "range": inut.range})
    fields = "".join(tag(n, text_of(inf, "nfe:" + n)) for n in ("ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin")
                     if text_of(inf, "nfe:" + n))
    return '<retInutNFe xmlns="%s" versao="4.00"><infInut>%s%s%s%s%s%s</infInut></retInutNFe>' % (
        sim_checks.NFE_NS, tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC), status, tag("cUF", cuf), fields,
        tag("dhRecbto", now_text()) + nprot)


def handle_cadastro(state, msg, raw, ctx):
    inf = msg.find(NFE + "infCons")
    uf = text_of(inf, "nfe:UF", "SP")
    ids = [(n, text_of(inf, "nfe:" + n)) for n in ("IE", "CNPJ", "CPF") if text_of(inf, "nfe:" + n)]
    asked = "".join(tag(n, v) for n, v in ids)
    cnpj = dict(ids).get("CNPJ", "12345678000195")
    cad = "".join([tag("IE", dict(ids).get("IE", "110042490114")), tag("CNPJ", cnpj), tag("UF", uf), tag("cSit", "1"),
                   tag("indCredNFe", "1"), tag("indCredCTe", "4"), tag("xNome", "EMPRESA TESTE LTDA")])
    return ('<retConsCad xmlns="%s" versao="2.00"><infCons>%s%s%s%s%s%s%s<infCad>%s</infCad></infCons></retConsCad>' % (
        sim_checks.NFE_NS, tag("verAplic", VER_APLIC), tag("cStat", "111"),
        tag("xMotivo", "Consulta cadastro com uma ocorrência"), tag("UF", uf), asked, tag("dhCons", now_text()),
        tag("cUF", UF_CODES.get(uf, state.uf)), cad))


def handle_gtin(state, msg, raw, ctx):
    gtin = text_of(msg, "nfe:GTIN")
    return '<retConsGTIN xmlns="%s" versao="1.00">%s</retConsGTIN>' % (sim_checks.NFE_NS, "".join([
        tag("verAplic", VER_APLIC), tag("cStat", "9490"), tag("xMotivo", "Consulta realizada com sucesso"),
        tag("dhResp", now_text()), tag("GTIN", gtin), tag("tpGTIN", "13" if len(gtin) == 13 else "14"),
        tag("xProd", "PRODUTO DE TESTE"), tag("NCM", "22030000")]))


EVENT_NAMES = {"110110": "Carta de Correção", "110111": "Cancelamento", "110112": "Cancelamento por substituição",
               "110140": "Evento Prévio de Emissão em Contingência", "210200": "Confirmação da Operação", "210210": "Ciência da Operação",
               "210220": "Desconhecimento da Operação", "210240": "Operação não Realizada"}


CANCEL_DEADLINE = datetime.timedelta(hours=24)


def emitted_at(state, chave):
    """When the NF-e of the key was issued: its dhEmi when the simulator authorised it, else the end of the
    key's emission month (AAMM), the latest it can have been issued."""
    known = state.nfe.get(chave)
    tz = datetime.timezone(datetime.timedelta(hours=-3))
    if known is not None:
        dh = text_of(ET.fromstring(known["nfe"]), ".//nfe:ide/nfe:dhEmi")
        if dh:
            return datetime.datetime.fromisoformat(dh)
    year, month = 2000 + int(chave[2:4]), int(chave[4:6])
    first_next = datetime.datetime(year + month // 12, month % 12 + 1, 1, tzinfo=tz)
    return first_next


def event_verdict(state, inf, ev_text, ctx, signed):
    """The authority's decision on one event (signed: whether its signature verifies), taken under the
    state's lock: (cStat, xMotivo, registered)."""
    chave, tp = text_of(inf, "nfe:chNFe"), text_of(inf, "nfe:tpEvento")
    seq = text_of(inf, "nfe:nSeqEvento", "1").lstrip("0") or "0"
    refused = refusal("evento", sim_rules.Evento(state, ctx, inf, ev_text), ctx, signed)
    if refused:
        return refused[0], refused[1], False
    registered = state.events.get(chave, [])
    same = "<tpEvento>%s</tpEvento>" % tp
    if any(same in e and text_of(ET.fromstring(e), ".//nfe:evento/nfe:infEvento/nfe:nSeqEvento").lstrip("0") == seq
           for e in registered):
        return "573", "Rejeição: Duplicidade de Evento", False
    if tp == "110140":
        # An EPEC reaches the national environment before its NF-e does: registered, not linked.
        return "136", "Evento registrado, mas não vinculado a NF-e", True
    if tp == "110111" and datetime.datetime.now(datetime.timezone.utc) - emitted_at(state, chave) > CANCEL_DEADLINE:
        return "155", "Cancelamento homologado fora de prazo", True
    if ctx.get("event") == "136":
        return "136", "Evento registrado, mas não vinculado a NF-e", True
    return "135", "Evento registrado e vinculado a NF-e", True


def handle_evento(state, msg, raw, ctx):
    tp_amb = text_of(msg, "nfe:evento/nfe:infEvento/nfe:tpAmb", "2")
    corgao = text_of(msg, "nfe:evento/nfe:infEvento/nfe:cOrgao", state.uf)
    rets = []
    for ev_text in sim_checks.element_texts(raw, "evento"):
        inf = ET.fromstring(sim_checks.with_nfe_namespace(ev_text)).find(NFE + "infEvento")
        chave, tp = text_of(inf, "nfe:chNFe"), text_of(inf, "nfe:tpEvento")
        body = [tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC), tag("cOrgao", text_of(inf, "nfe:cOrgao"))]
        signed = not ctx["verify"] or sim_checks.verify_signature(ev_text, "infEvento")
        # The decision and the registration are one step: two copies of an event that arrive together are
        # one event and a duplicate.
        with state.lock:
            cstat, motivo, registered = event_verdict(state, inf, ev_text, ctx, signed)
            body += [tag("cStat", cstat), tag("xMotivo", motivo)]
            body += [tag("chNFe", chave), tag("tpEvento", tp), tag("xEvento", EVENT_NAMES.get(tp, "Evento")),
                     tag("nSeqEvento", text_of(inf, "nfe:nSeqEvento", "1"))]
            if tp == "110140":  # the national environment's EPEC answer names the issuer's state
                body.append(tag("cOrgaoAutor", text_of(inf, "nfe:detEvento/nfe:cOrgaoAutor")))
            body.append(tag("dhRegEvento", now_text()))
            if registered:
                body.append(tag("nProt", state.protocol(chave[:2] if len(chave) == 44 else corgao)))
            ret = '<retEvento versao="1.00"><infEvento>%s</infEvento></retEvento>' % "".join(body)
            if registered:
                proc = '<procEventoNFe xmlns="%s" versao="1.00">%s%s</procEventoNFe>' % (
                    sim_checks.NFE_NS, ev_text, ret)
                state.events.setdefault(chave, []).append(proc)
        rets.append(ret)
        if registered:
            state.add_doc("resEvento_v1.01.xsd", res_evento(inf, ret))
            state.add_doc("procEventoNFe_v1.00.xsd", proc)
    return '<retEnvEvento xmlns="%s" versao="1.00">%s%s</retEnvEvento>' % (sim_checks.NFE_NS, "".join([
        tag("idLote", text_of(msg, "nfe:idLote")), tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC),
        tag("cOrgao", corgao), tag("cStat", "128"), tag("xMotivo", "Lote de Evento Processado")]), "".join(rets))


# The distribution's answers. A party whose sweep found nothing new (137) must wait before it asks again
# (656), as the national environment demands; the switch wait=<seconds> shortens the hour.
DFE_WAIT = 3600
DFE_CONSUMO_INDEVIDO = ("Rejeição: Consumo Indevido (Deve ser aguardado 1 hora para efetuar nova solicitação "
                        "caso não existam mais documentos a serem pesquisados. Tente após 1 hora)")


LARGE_TAIL = 33 * 1024 * 1024  # docZip=large: two such documents of one reply pass 64 MiB together


def packed(text, ctx):
    """Base64 of the gzip of a document; the switch docZip=corrupt or docZip=oversized spoils it (a broken
    stream, or one that unpacks to more than 64 MiB); docZip=large keeps it whole, followed by 33 MiB of
    blanks (well-formed, each under the cap, two of them over it together)."""
    fault = ctx.get("docZip", "")
    if fault == "oversized":
        data = gzip.compress(b" " * (65 * 1024 * 1024))
    elif fault == "large":
        data = gzip.compress(text.encode("utf-8") + b" " * LARGE_TAIL, compresslevel=1)
    else:
        data = gzip.compress(text.encode("utf-8"))
        if fault == "corrupt":
            data = data[:10] + bytes(b ^ 0x5A for b in data[10:-8]) + data[-8:]
    return base64.b64encode(data).decode("ascii")


def by_key(docs, chave, swap):
    """The documents of a by-key query: the NF-e of the key. The switch bykey=other answers it as another
    key's NF-e, bykey=summary with the key's summary (resNFe), bykey=event with an event of the key."""
    kind = {"summary": "resNFe", "event": "procEventoNFe"}.get(swap, "procNFe")
    chosen = [d for d in docs if d[1].startswith(kind) and chave in d[2]][:1]
    if swap == "other" and chosen and len(chave) == 44:
        other = chave[:42] + str((int(chave[42]) + 1) % 10)
        other += sim_rules.check_digit(other)
        chosen = [(nsu, schema, text.replace(chave, other)) for nsu, schema, text in chosen]
    return chosen


def handle_dfe(state, msg, raw, ctx):
    tp_amb = text_of(msg, "nfe:tpAmb", "2")
    party = text_of(msg, "nfe:CNPJ") or text_of(msg, "nfe:CPF")
    batch = int(ctx.get("lote", "50") or 50)
    with state.lock:
        docs = list(state.docs)
    max_nsu = docs[-1][0] if docs else "%015d" % 0
    head = "".join([tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC)])
    sweep = msg.find(NFE + "distNSU") is not None
    if msg.find(NFE + "consChNFe") is not None:
        chave = text_of(msg, "nfe:consChNFe/nfe:chNFe")
        chosen = by_key(docs, chave, ctx.get("bykey", ""))
    elif msg.find(NFE + "consNSU") is not None:
        nsu = text_of(msg, "nfe:consNSU/nfe:NSU").zfill(15)
        chosen = [d for d in docs if d[0] == nsu]
    else:
        ult = text_of(msg, "nfe:distNSU/nfe:ultNSU", "0").zfill(15)
        with state.lock:
            idle = state.dfe_idle.get(party)
        if idle is not None and time.monotonic() - idle < float(ctx.get("wait", DFE_WAIT)):
            return '<retDistDFeInt xmlns="%s" versao="1.01">%s%s%s%s%s%s</retDistDFeInt>' % (
                sim_checks.NFE_NS, head, tag("cStat", "656"), tag("xMotivo", DFE_CONSUMO_INDEVIDO),
                tag("dhResp", now_text()), tag("ultNSU", min(ult, max_nsu)), tag("maxNSU", max_nsu))
        chosen = [d for d in docs if d[0] > ult][:batch]
    if not chosen:
        ult = text_of(msg, "nfe:distNSU/nfe:ultNSU", max_nsu).zfill(15)
        if sweep:
            with state.lock:
                state.dfe_idle[party] = time.monotonic()
        return '<retDistDFeInt xmlns="%s" versao="1.01">%s%s%s%s%s%s</retDistDFeInt>' % (
            sim_checks.NFE_NS, head, tag("cStat", "137"), tag("xMotivo", "Nenhum documento localizado"),
            tag("dhResp", now_text()), tag("ultNSU", min(ult, max_nsu) if docs else ult), tag("maxNSU", max_nsu))
    zips = "".join('<docZip NSU="%s" schema="%s">%s</docZip>' % (nsu, schema, packed(text, ctx))
                   for nsu, schema, text in chosen)
    return '<retDistDFeInt xmlns="%s" versao="1.01">%s%s%s%s%s%s<loteDistDFeInt>%s</loteDistDFeInt></retDistDFeInt>' % (
        sim_checks.NFE_NS, head, tag("cStat", "138"), tag("xMotivo", "Documento localizado"), tag("dhResp", now_text()),
        tag("ultNSU", chosen[-1][0]), tag("maxNSU", max_nsu), zips)


# The older download of authorised NF-e by key (up to ten): each known key answered 140 with its NF-e and
# protocol compressed apart (procNFeGrupoZip), or, with the switch download=proc, as an nfeProc; an
# unknown key 632. The switch forge=1 answers for another key than the one asked for.
def handle_download(state, msg, raw, ctx):
    tp_amb = text_of(msg, "nfe:tpAmb", "2")
    rets = []
    for elem in msg.findall(NFE + "chNFe"):
        chave = (elem.text or "").strip()
        known = state.nfe.get(chave)
        shown = chave[:43] + str((int(chave[43]) + 1) % 10) if ctx.get("forge") == "1" else chave
        if known is None or known["cStat"] != "100":
            rets.append("<retNFe>%s%s%s</retNFe>" % (tag("chNFe", shown), tag("cStat", "632"), tag(
                "xMotivo", "Rejeição: Solicitação fora de prazo, a NF-e não está mais disponível para download")))
            continue
        if ctx.get("download") == "proc":
            body = '<procNFe schema="procNFe_v4.00.xsd"><nfeProc xmlns="%s" versao="4.00">%s%s</nfeProc></procNFe>' % (
                sim_checks.NFE_NS, known["nfe"], known["prot"])
        else:
            body = "<procNFeGrupoZip>%s%s</procNFeGrupoZip>" % (
                tag("NFeZip", packed(known["nfe"], ctx)),
                tag("protNFeZip", packed('<?xml version="1.0" encoding="UTF-8"?>' + known["prot"], ctx)))
        rets.append("<retNFe>%s%s%s%s</retNFe>" % (tag("chNFe", shown), tag("cStat", "140"),
                                                   tag("xMotivo", "Download disponibilizado"), body))
    return '<retDownloadNFe xmlns="%s" versao="1.00">%s%s</retDownloadNFe>' % (sim_checks.NFE_NS, "".join([
        tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC), tag("cStat", "139"),
        tag("xMotivo", "Pedido de Download processado"), tag("dhResp", now_text())]), "".join(rets))


UF_CODES = {"RO": "11", "AC": "12", "AM": "13", "RR": "14", "PA": "15", "AP": "16", "TO": "17", "MA": "21",
            "PI": "22", "CE": "23", "RN": "24", "PB": "25", "PE": "26", "AL": "27", "SE": "28", "BA": "29",
            "MG": "31", "ES": "32", "RJ": "33", "SP": "35", "PR": "41", "SC": "42", "RS": "43", "MS": "50",
            "MT": "51", "GO": "52", "DF": "53", "AN": "91"}

# Event type -> request schema (the generic envelope schema for the others).
EVENT_SCHEMAS = {"110110": "envCCe_v1.00.xsd", "110111": "envEventoCancNFe_v1.00.xsd",
                 "110112": "envEventoCancSubst_v1.00.xsd", "110140": "envEPEC_v1.00.xsd",
                 "110130": "envEventoEntregaNFe_v1.00.xsd", "110131": "envEventoCancEntregaNFe_v1.00.xsd",
                 "110150": "envEventoAtorInteressado_v1.00.xsd", "110192": "envEventoInsucessoNFe_v1.00.xsd",
                 "110193": "envEventoCancInsucessoNFe_v1.00.xsd", "110750": "envEventoEConf_v1.00.xsd",
                 "110751": "envEventoCancEConf_v1.00.xsd",
                 "210200": "envConfRecebto_v1.00.xsd", "210210": "envConfRecebto_v1.00.xsd",
                 "210220": "envConfRecebto_v1.00.xsd", "210240": "envConfRecebto_v1.00.xsd"}


def event_schema(msg):
    return EVENT_SCHEMAS.get(text_of(msg, "nfe:evento/nfe:infEvento/nfe:tpEvento"), "envEvento_v1.00.xsd")


# Event type -> reply schema, where the answer has a layout of its own.
EVENT_REPLY_SCHEMAS = {"110140": "retEnvEPEC_v1.00.xsd"}


def event_reply_schema(msg):
    return EVENT_REPLY_SCHEMAS.get(text_of(msg, "nfe:evento/nfe:infEvento/nfe:tpEvento"), "retEnvEvento_v1.00.xsd")


# --- DPEC, the declaration of NF-e issued in contingency (older manual) ----------------------------------
# No official schema of these messages is at hand: the handlers check the structure they read and verify
# the declaration's signature; the codes are those of the contingency system.

DPEC_VERSION = "1.01"


def handle_dpec(state, msg, raw, ctx):
    inf = msg.find(NFE + "infDPEC")
    tp_amb = text_of(inf, "nfe:ideDec/nfe:tpAmb", "2")
    keys = [text_of(r, "nfe:chNFe") for r in inf.findall(NFE + "resNFe")] if inf is not None else []
    if inf is None or not inf.get("Id", "").startswith("DPEC") or not keys:
        raise Reject("215", "Rejeição: Falha na estrutura da DPEC")
    head = [tag("tpAmb", tp_amb), tag("verAplic", VER_APLIC)]
    if ctx["verify"] and not sim_checks.verify_signature(raw, "infDPEC"):
        body = head + [tag("cStat", "297"), tag("xMotivo", "Rejeição: Assinatura difere do calculado")]
        return '<retDPEC xmlns="%s" versao="%s"><infDPECReg>%s</infDPECReg></retDPEC>' % (
            sim_checks.NFE_NS, DPEC_VERSION, "".join(body))
    if any(not key_well_formed(k) for k in keys):
        raise Reject("494", "Rejeição: Chave de Acesso inexistente")
    nreg = "%s%013d" % (text_of(inf, "nfe:ideDec/nfe:cUF", state.uf)[:2].zfill(2), state.next_number())
    body = head + [tag("cStat", "124"), tag("xMotivo", "DPEC recebido pelo Sistema de Contingência Eletrônica"),
                   tag("dhRegDPEC", now_text()), tag("nRegDPEC", nreg)] + [tag("chNFe", k) for k in keys]
    ret = '<retDPEC xmlns="%s" versao="%s"><infDPECReg>%s</infDPECReg></retDPEC>' % (
        sim_checks.NFE_NS, DPEC_VERSION, "".join(body))
    with state.lock:
        state.dpec[nreg] = {"ret": ret, "keys": keys}
    return ret


def handle_cons_dpec(state, msg, raw, ctx):
    tp_amb = text_of(msg, "nfe:tpAmb", "2")
    chave, nreg = text_of(msg, "nfe:chNFe"), text_of(msg, "nfe:nRegDPEC")
    with state.lock:
        if nreg:
            found = state.dpec.get(nreg)
        else:
            found = next((d for d in state.dpec.values() if chave in d["keys"]), None)
    head = tag("tpAmb", tp_amb) + tag("verAplic", VER_APLIC)
    if found:
        status = tag("cStat", "125") + tag("xMotivo", "DPEC localizada") + found["ret"]
    elif nreg:
        status = tag("cStat", "126") + tag("xMotivo", "Rejeição: Inexiste DPEC para o número de registro informado")
    else:
        status = tag("cStat", "127") + tag("xMotivo", "Rejeição: Inexiste DPEC para a chave de acesso informada")
    return '<retConsDPEC xmlns="%s" versao="%s">%s%s</retConsDPEC>' % (sim_checks.NFE_NS, DPEC_VERSION, head, status)


def reject_dpec(root):
    def build(state, msg, cstat, motivo):
        body = tag("tpAmb", "2") + tag("verAplic", VER_APLIC) + tag("cStat", cstat) + tag("xMotivo", motivo)
        if root == "retDPEC":
            body = "<infDPECReg>%s</infDPECReg>" % body
        return '<%s xmlns="%s" versao="%s">%s</%s>' % (root, sim_checks.NFE_NS, DPEC_VERSION, body, root)
    return build


def fixed(name):
    return lambda msg: name


def no_schema(msg):
    return None


class Service:
    def __init__(self, name, paths, wsdl, actions, message, request_schema, reply_schema, handler,
                 result="nfeResultMsg", wrapper=None, rejection=None, layout="4.00", package="current"):
        self.name = name                      # the WSDL service name
        self.paths = [p.lower() for p in paths]  # last path segments (".asmx" dropped) that reach it
        self.wsdl = WSDL + wsdl               # namespace of the SOAP body elements
        # The SOAP actions it answers: its WSDL operations and the names the manual versions' clients give
        # them (a part after the NF-e namespace, or a whole URI). Matched without regard to case, as the
        # authorities' servers do: the clients' tables write "Nfe" where the WSDLs write "NFe".
        self.actions = {(a if "://" in a else sim_checks.NFE_NS + a).lower() for a in actions}
        self.message = message                # local name of the message's root element
        self.request_schema = request_schema  # msg -> XSD file name; None: no official schema
        # msg -> XSD file name of the reply (given as a name when it is always the same); None: no official schema
        self.reply_schema = reply_schema if reply_schema is None or callable(reply_schema) else (
            lambda msg, name=reply_schema: name)
        self.handler = handler
        self.result = result                  # element of the reply body around the answer
        self.wrapper = wrapper                # element around the result (DF-e, GTIN), or None
        self.rejection = rejection            # (state, msg, cstat, motivo) -> reply text for a refused message
        self.layout = layout                  # the layout of its messages, handed to the handler
        # the schema package of its messages: "current" (layout 4.00), "older" (the older manual's), "3.10"
        self.package = package


def reject_simple(root, version, extra_before_cstat=("tpAmb", "verAplic"), after=("cUF", "dhRecbto")):
    def build(state, msg, cstat, motivo):
        parts = []
        for n in extra_before_cstat:
            parts.append(tag(n, VER_APLIC if n == "verAplic" else text_of(msg, "nfe:" + n, "2")))
        parts += [tag("cStat", cstat), tag("xMotivo", motivo)]
        for n in after:
            if n == "cUF":
                parts.append(tag("cUF", text_of(msg, "nfe:cUF", state.uf)))
            elif n == "dhRecbto":
                parts.append(tag("dhRecbto", now_text()))
            elif n == "dhResp":
                parts.append(tag("dhResp", now_text()))
        return '<%s xmlns="%s" versao="%s">%s</%s>' % (root, sim_checks.NFE_NS, version, "".join(parts), root)
    return build


def reject_recibo(state, msg, cstat, motivo, layout="4.00"):
    return '<retConsReciNFe xmlns="%s" versao="%s">%s</retConsReciNFe>' % (sim_checks.NFE_NS, layout, "".join([
        tag("tpAmb", text_of(msg, "nfe:tpAmb", "2")), tag("verAplic", VER_APLIC),
        tag("nRec", text_of(msg, "nfe:nRec", "000000000000000").zfill(15)[:15]), tag("cStat", cstat),
        tag("xMotivo", motivo), tag("cUF", state.uf), answer_time(layout)]))


def reject_sit(state, msg, cstat, motivo, layout="4.00"):
    return '<retConsSitNFe xmlns="%s" versao="%s">%s</retConsSitNFe>' % (sim_checks.NFE_NS, layout, "".join([
        tag("tpAmb", text_of(msg, "nfe:tpAmb", "2")), tag("verAplic", VER_APLIC), tag("cStat", cstat),
        tag("xMotivo", motivo), tag("cUF", state.uf), answer_time(layout),
        tag("chNFe", (text_of(msg, "nfe:chNFe") + "0" * 44)[:44] if text_of(msg, "nfe:chNFe").isdigit() else "0" * 44)]))


def reject_inut(state, msg, cstat, motivo):
    return '<retInutNFe xmlns="%s" versao="4.00"><infInut>%s</infInut></retInutNFe>' % (sim_checks.NFE_NS, "".join([
        tag("tpAmb", "2"), tag("verAplic", VER_APLIC), tag("cStat", cstat), tag("xMotivo", motivo),
        tag("cUF", state.uf), tag("dhRecbto", now_text())]))


def reject_cad(state, msg, cstat, motivo):
    return ('<retConsCad xmlns="%s" versao="2.00"><infCons>%s%s%s%s%s%s%s</infCons></retConsCad>' % (
        sim_checks.NFE_NS, tag("verAplic", VER_APLIC), tag("cStat", cstat), tag("xMotivo", motivo),
        tag("UF", "SP"), tag("CNPJ", "00000000000000"), tag("dhCons", now_text()), tag("cUF", state.uf)))


def reject_gtin(state, msg, cstat, motivo):
    return '<retConsGTIN xmlns="%s" versao="1.00">%s</retConsGTIN>' % (sim_checks.NFE_NS, "".join([
        tag("verAplic", VER_APLIC), tag("cStat", cstat), tag("xMotivo", motivo), tag("dhResp", now_text())]))


def reject_evento(state, msg, cstat, motivo):
    return '<retEnvEvento xmlns="%s" versao="1.00">%s</retEnvEvento>' % (sim_checks.NFE_NS, "".join([
        tag("idLote", text_of(msg, "nfe:idLote", "0") if text_of(msg, "nfe:idLote", "0").isdigit() else "0"),
        tag("tpAmb", "2"), tag("verAplic", VER_APLIC), tag("cOrgao", state.uf), tag("cStat", cstat),
        tag("xMotivo", motivo)]))


def reject_download(state, msg, cstat, motivo):
    return '<retDownloadNFe xmlns="%s" versao="1.00">%s</retDownloadNFe>' % (sim_checks.NFE_NS, "".join([
        tag("tpAmb", "2"), tag("verAplic", VER_APLIC), tag("cStat", cstat), tag("xMotivo", motivo),
        tag("dhResp", now_text())]))


def reject_dfe(state, msg, cstat, motivo):
    return '<retDistDFeInt xmlns="%s" versao="1.01">%s</retDistDFeInt>' % (sim_checks.NFE_NS, "".join([
        tag("tpAmb", "2"), tag("verAplic", VER_APLIC), tag("cStat", cstat), tag("xMotivo", motivo),
        tag("dhResp", now_text()), tag("ultNSU", "%015d" % 0), tag("maxNSU", "%015d" % 0)]))


SERVICES = [
    Service("NFeStatusServico4", ["NFeStatusServico4"], "NFeStatusServico4",
            ["/wsdl/NFeStatusServico4/nfeStatusServicoNF", "/wsdl/NfeStatusServico3/nfeStatusServicoNF",
             "/wsdl/NfeStatusServico2/nfeStatusServicoNF2"], "consStatServ",
            fixed("consStatServ_v4.00.xsd"), "retConsStatServ_v4.00.xsd", handle_status,
            rejection=reject_simple("retConsStatServ", "4.00")),
    Service("NFeAutorizacao4", ["NFeAutorizacao4"], "NFeAutorizacao4",
            ["/wsdl/NFeAutorizacao4/nfeAutorizacaoLote", "/wsdl/NFeAutorizacao4/nfeAutorizacaoLoteZip",
             "/wsdl/NfeAutorizacao/NfeAutorizacaoLote", "/wsdl/NfeAutorizacao/nfeAutorizacaoLoteZip",
             "/wsdl/NfeRecepcao2/nfeRecepcaoLote2"], "enviNFe",
            fixed("enviNFe_v4.00.xsd"), "retEnviNFe_v4.00.xsd", handle_autorizacao,
            rejection=reject_simple("retEnviNFe", "4.00")),
    Service("NFeRetAutorizacao4", ["NFeRetAutorizacao4"], "NFeRetAutorizacao4",
            ["/wsdl/NFeRetAutorizacao4/nfeRetAutorizacaoLote", "/wsdl/NFeRetAutorizacao4/NFeRetAutorizacao4",
             "/wsdl/NfeRetAutorizacao/NfeRetAutorizacaoLote", "/wsdl/NfeRetRecepcao2/nfeRetRecepcao2"],
            "consReciNFe",
            fixed("consReciNFe_v4.00.xsd"), "retConsReciNFe_v4.00.xsd", handle_ret_autorizacao,
            rejection=reject_recibo),
    Service("NFeConsultaProtocolo4", ["NFeConsultaProtocolo4", "NfeConsulta4"], "NFeConsultaProtocolo4",
            ["/wsdl/NFeConsultaProtocolo4/nfeConsultaNF", "/wsdl/NfeConsulta4/nfeConsultaNF",
             "/wsdl/NfeConsulta3/nfeConsultaNF", "/wsdl/NfeConsulta2/nfeConsultaNF2"], "consSitNFe", fixed("consSitNFe_v4.00.xsd"), "retConsSitNFe_v4.00.xsd", handle_consulta,
            rejection=reject_sit),
    Service("NFeInutilizacao4", ["NFeInutilizacao4"], "NFeInutilizacao4",
            ["/wsdl/NFeInutilizacao4/nfeInutilizacaoNF", "/wsdl/NfeInutilizacao3/nfeInutilizacaoNF",
             "/wsdl/NfeInutilizacao2/nfeInutilizacaoNF2"], "inutNFe",
            fixed("inutNFe_v4.00.xsd"), "retInutNFe_v4.00.xsd", handle_inutilizacao, rejection=reject_inut),
    Service("CadConsultaCadastro4", ["CadConsultaCadastro4"], "CadConsultaCadastro4",
            ["/wsdl/CadConsultaCadastro4/consultaCadastro", "/wsdl/CadConsultaCadastro2/consultaCadastro2",
             "/wsdl/CadConsultaCadastro2"], "ConsCad",
            fixed("consCad_v2.00.xsd"), "retConsCad_v2.00.xsd", handle_cadastro, rejection=reject_cad),
    Service("ccgConsGtin", ["ccgConsGTIN", "ccgConsGtin"], "ccgConsGtin",
            ["/wsdl/ccgConsGtin/ccgConsGTIN", "https://dfe-servico.svrs.rs.gov.br/ws/ccgConsGTIN/ccgConsGTIN"],
            "consGTIN",
            fixed("consGTIN_v1.00.xsd"), "retConsGTIN_v1.00.xsd", handle_gtin,
            result="nfeResultMsg", rejection=reject_gtin),
    Service("NFeRecepcaoEvento4", ["NFeRecepcaoEvento4", "RecepcaoEvento4"], "NFeRecepcaoEvento4",
            ["/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento", "/wsdl/NFeRecepcaoEvento4/NFeRecepcaoEvento4",
             "/wsdl/RecepcaoEvento/nfeRecepcaoEvento"], "envEvento",
            event_schema, event_reply_schema, handle_evento, rejection=reject_evento),
    Service("NFeDistribuicaoDFe", ["NFeDistribuicaoDFe"], "NFeDistribuicaoDFe",
            ["/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse", "/wsdl/NFeDistribuicaoDFe"], "distDFeInt",
            fixed("distDFeInt_v1.01.xsd"), "retDistDFeInt_v1.01.xsd", handle_dfe,
            result="nfeDistDFeInteresseResult", wrapper="nfeDistDFeInteresseResponse", rejection=reject_dfe),
    Service("NfeDownloadNF", ["NfeDownloadNF"], "NfeDownloadNF", ["/wsdl/NfeDownloadNF/nfeDownloadNF"], "downloadNFe",
            fixed("downloadNFe_v1.00.xsd"), "retDownloadNFe_v1.00.xsd", handle_download, rejection=reject_download),
    # Layout 3.10 (manual 5.0a) as the states' authorities answered it, beside layout 4.00.
    Service("NfeStatusServico3", ["NfeStatusServico3"], "NfeStatusServico3",
            ["/wsdl/NfeStatusServico3/nfeStatusServicoNF", "/wsdl/NfeStatusServico2/nfeStatusServicoNF2"],
            "consStatServ", fixed("consStatServ_v3.10.xsd"), "retConsStatServ_v3.10.xsd", handle_status,
            result="nfeStatusServicoNFResult", rejection=reject_simple("retConsStatServ", "3.10"), layout="3.10",
            package="3.10"),
    Service("NfeAutorizacao", ["NfeAutorizacao"], "NfeAutorizacao",
            ["/wsdl/NfeAutorizacao/NfeAutorizacaoLote", "/wsdl/NfeAutorizacao/nfeAutorizacaoLoteZip"], "enviNFe",
            fixed("enviNFe_v3.10.xsd"), "retEnviNFe_v3.10.xsd", handle_autorizacao,
            result="nfeAutorizacaoLoteResult", rejection=reject_simple("retEnviNFe", "3.10"), layout="3.10",
            package="3.10"),
    Service("NfeRetAutorizacao", ["NfeRetAutorizacao"], "NfeRetAutorizacao",
            ["/wsdl/NfeRetAutorizacao/NfeRetAutorizacaoLote"], "consReciNFe",
            fixed("consReciNFe_v3.10.xsd"), "retConsReciNFe_v3.10.xsd", handle_ret_autorizacao,
            result="nfeRetAutorizacaoLoteResult",
            rejection=lambda state, msg, cstat, motivo: reject_recibo(state, msg, cstat, motivo, "3.10"),
            layout="3.10", package="3.10"),
    Service("NfeConsulta3", ["NfeConsulta3"], "NfeConsulta3",
            ["/wsdl/NfeConsulta3/nfeConsultaNF", "/wsdl/NfeConsulta2/nfeConsultaNF2"], "consSitNFe",
            fixed("consSitNFe_v3.10.xsd"), "retConsSitNFe_v3.10.xsd", handle_consulta, result="nfeConsultaNFResult",
            rejection=lambda state, msg, cstat, motivo: reject_sit(state, msg, cstat, motivo, "3.10"),
            layout="3.10", package="3.10"),
    # The older manual's services (layout 2.00) as the national SCAN contingency answers them.
    Service("NfeStatusServico2", ["NfeStatusServico2"], "NfeStatusServico2",
            ["/wsdl/NfeStatusServico2/nfeStatusServicoNF2"], "consStatServ",
            fixed("consStatServ_v2.00.xsd"), "retConsStatServ_v2.00.xsd", handle_status,
            result="nfeStatusServicoNF2Result", rejection=reject_simple("retConsStatServ", "2.00"),
            layout="2.00", package="older"),
    Service("NfeRecepcao2", ["NfeRecepcao2"], "NfeRecepcao2", ["/wsdl/NfeRecepcao2/nfeRecepcaoLote2"], "enviNFe",
            fixed("enviNFe_v2.00.xsd"), "retEnviNFe_v2.00.xsd", handle_autorizacao,
            result="nfeRecepcaoLote2Result", rejection=reject_simple("retEnviNFe", "2.00"), layout="2.00",
            package="older"),
    Service("NfeRetRecepcao2", ["NfeRetRecepcao2"], "NfeRetRecepcao2", ["/wsdl/NfeRetRecepcao2/nfeRetRecepcao2"],
            "consReciNFe", fixed("consReciNFe_v2.00.xsd"), "retConsReciNFe_v2.00.xsd", handle_ret_autorizacao,
            result="nfeRetRecepcao2Result",
            rejection=lambda state, msg, cstat, motivo: reject_recibo(state, msg, cstat, motivo, "2.00"),
            layout="2.00", package="older"),
    Service("NfeConsulta2", ["NfeConsulta2"], "NfeConsulta2", ["/wsdl/NfeConsulta2/nfeConsultaNF2"], "consSitNFe",
            fixed("consSitNFe_v2.01.xsd"), "retConsSitNFe_v2.01.xsd", handle_consulta, result="nfeConsultaNF2Result",
            rejection=lambda state, msg, cstat, motivo: reject_sit(state, msg, cstat, motivo, "2.01"),
            layout="2.01", package="older"),
    # The DPEC declaration and its query, at the national environment.
    Service("SCERecepcaoRFB", ["SCERecepcaoRFB"], "SCERecepcaoRFB", ["/wsdl/SCERecepcaoRFB/sceRecepcaoDPEC"],
            "envDPEC", no_schema, None, handle_dpec, result="sceRecepcaoDPECResult",
            rejection=reject_dpec("retDPEC"), layout=DPEC_VERSION, package="older"),
    Service("SCEConsultaRFB", ["SCEConsultaRFB"], "SCEConsultaRFB", ["/wsdl/SCEConsultaRFB/sceConsultaDPEC"],
            "consDPEC", no_schema, None, handle_cons_dpec, result="sceConsultaDPECResult",
            rejection=reject_dpec("retConsDPEC"), layout=DPEC_VERSION, package="older"),
]


# Sections of the servers files that are no state's own authority: the contingency and national services
# take any state's documents.
SHARED_AUTHORITIES = {"SVCAN", "SVCRS", "SVAN", "SVRS", "AN"}


def authority(path, default_uf):
    """The state code whose authority an address reaches: the state named by the folder before the
    service ("/ws/ES/NFeAutorizacao4.asmx"), None for a shared authority, else the simulator's own."""
    parts = path.split("?", 1)[0].rstrip("/").split("/")
    folder = parts[-2].upper() if len(parts) >= 2 else ""
    if folder in SHARED_AUTHORITIES:
        return None
    return UF_CODES.get(folder, default_uf)


def find_service(path):
    segment = path.split("?", 1)[0].rstrip("/").rsplit("/", 1)[-1].lower()
    if segment.endswith(".asmx"):
        segment = segment[:-5]
    for s in SERVICES:
        if segment in s.paths:
            return s
    return None
