"""Checks the simulator makes the way the authority does: schema validation with xmllint and XML-DSig
verification with xmlsec1, on the exact text received (re-serialising would break the signatures)."""

import os
import re
import subprocess
import tempfile

NFE_NS = "http://www.portalfiscal.inf.br/nfe"

# Folder of the files a check writes for its tool (None: the system's temporary folder).
SCRATCH_DIR = None


def element_texts(text, local_name):
    """Every element <local_name ...>...</local_name> of the text, as it stands (not nested in itself)."""
    found = []
    start_re = re.compile(r"<(?:([A-Za-z_][\w.-]*):)?%s[\s/>]" % re.escape(local_name))
    pos = 0
    while True:
        m = start_re.search(text, pos)
        if not m:
            return found
        prefix = m.group(1)
        qname = (prefix + ":" if prefix else "") + local_name
        close = "</" + qname
        end = text.find(close, m.end())
        if end < 0:
            return found
        end = text.find(">", end)
        if end < 0:
            return found
        found.append(text[m.start():end + 1])
        pos = end + 1


def with_nfe_namespace(element_text):
    """The element standing alone: it declares the NF-e namespace it inherited when it did not."""
    head_end = element_text.find(">")
    head = element_text[:head_end]
    if re.search(r'\sxmlns\s*=\s*"', head):
        return element_text
    m = re.match(r"<([\w:.-]+)", element_text)
    name = m.group(1)
    return "<%s xmlns=\"%s\"%s" % (name, NFE_NS, element_text[len(name) + 1:])


# Elements that only the NF-e of the tax reform have.
REFORM_RE = re.compile(r"<(?:\w+:)?(?:IS|IBSCBS|ISTot|IBSCBSTot|vNFTot|gCompraGov|gPagAntecipado|DFeReferenciado|vItem|"
                       r"cMunFGIBS|tpNFDebito|tpNFCredito|dPrevEntrega|tpCredPresIBSZFM|indBemMovelUsado)[\s>/]")


def holds_reform_groups(text):
    """True when an NF-e of the text carries a group or field of the tax reform."""
    return REFORM_RE.search(text) is not None


def _run(args, data=None, timeout=60):
    proc = subprocess.run(args, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return proc.returncode, proc.stderr.decode("utf-8", "replace")


def validate(xml_text, xsd_path):
    """(True, "") when the text validates against the schema, else (False, first error line)."""
    if not os.path.isfile(xsd_path):
        return False, "schema not found: " + os.path.basename(xsd_path)
    rc, err = _run(["xmllint", "--noout", "--nonet", "--schema", xsd_path, "-"], xml_text.encode("utf-8"))
    if rc == 0:
        return True, ""
    lines = [l for l in err.splitlines() if l.strip() and not l.endswith("fails to validate")]
    return False, (lines[0] if lines else "falha de schema")


def verify_signature(element_text, signed_local_name):
    """True when the first Signature of the standalone element verifies (the certificate's chain is
    the TLS layer's business, so it is not checked here)."""
    doc = with_nfe_namespace(element_text)
    fd, path = tempfile.mkstemp(suffix=".xml", prefix="sim-sig-", dir=SCRATCH_DIR)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(doc.encode("utf-8"))
        rc, _ = _run(["xmlsec1", "--verify", "--insecure", "--id-attr:Id", NFE_NS + ":" + signed_local_name, path])
        return rc == 0
    finally:
        os.unlink(path)


def digest_value(element_text):
    m = re.search(r"<(?:\w+:)?DigestValue>([^<]*)</(?:\w+:)?DigestValue>", element_text)
    return m.group(1).strip() if m else ""
