#!/usr/bin/env python3
"""Writes the servers files nfeServidoresHom.ini and nfeServidoresProd.ini from the public address list.

  gerar_servidores.py <data folder> <output folder>

The data folder holds wsnfe_4.00_mod55.xml (the layout 4.00 addresses of each authority, per environment)
and autorizadores.json (key "55": the authority that serves each state). Each file gets one section per
state, "SVCAN" and "SVCRS" for the contingency authorities and "AN" for the national environment, one key
per service name the component reads, and the "endereco" line of the national portal that the refresh
of the files checks. Python 3 standard library only; the output is deterministic.
"""

import json
import os
import sys
import xml.etree.ElementTree as ET

# Service name the component reads -> element of the authority in the address list.
SERVICOS_UF = [
    ("NfeStatusServico4", "NfeStatusServico"),
    ("NfeRecepcao4", "NfeAutorizacao"),
    ("NfeRetRecepcao4", "NfeRetAutorizacao"),
    ("NfeConsulta4", "NfeConsultaProtocolo"),
    ("NfeInutilizacao4", "NfeInutilizacao"),
    ("CadConsulta4", "NfeConsultaCadastro"),
    ("nfeRecepcaoEvento4", "RecepcaoEvento"),
    ("NfeConsulta2", "NfeConsultaProtocolo"),  # the events' protocol query names the service so
]
# The national services: the distribution DF-e, the query of the NF-e issued to the company and their
# download. The events component reads them from the state's own section, so every state's section (and
# each contingency authority's, which stands in for it) names them too, at the national addresses.
SERVICOS_NACIONAIS = [
    ("nfeDistDFeInteresse", "NfeDistribuicaoDFe"),
    ("nfeConsultaDFe", "NfeDistribuicaoDFe"),
    ("nfeConsultaNFDest", "NfeConsultaDest"),
    ("NFeDownloadNf", "NfeDownloadNF"),
]
SERVICOS_AN = [("nfeRecepcaoEvento4", "RecepcaoEvento")] + SERVICOS_NACIONAIS
# The national GTIN query (NT 2022.001) is served by SVRS for every state, in production only; its
# message carries no environment, so the homologation file names the same service.
GTIN = ("GTINConsulta1", "https://dfe-servico.svrs.rs.gov.br/ws/ccgConsGTIN/ccgConsGTIN.asmx")
PORTAL = {
    "homologacao": "https://hom.nfe.fazenda.gov.br/portal/webServices.aspx",
    "producao": "https://www.nfe.fazenda.gov.br/portal/webServices.aspx",
}
ARQUIVOS = {"homologacao": "nfeServidoresHom.ini", "producao": "nfeServidoresProd.ini"}
CONTINGENCIA = ["SVCAN", "SVCRS"]


def enderecos(arquivo_xml):
    """{authority: {environment: {element: address}}}"""
    result = {}
    for uf in ET.parse(arquivo_xml).getroot().findall("UF"):
        sigla = uf.findtext("sigla").strip()
        for ambiente in ("homologacao", "producao"):
            elem = uf.find(ambiente)
            result.setdefault(sigla, {})[ambiente] = {
                s.tag: (s.text or "").strip() for s in (elem if elem is not None else [])}
    return result


def secao(nome, servicos, origem, gtin=True, nacional=None):
    linhas = ["[%s]" % nome]
    fontes = [(servicos, origem)] + ([(SERVICOS_NACIONAIS, nacional)] if nacional is not None else [])
    for lista, enderecos_origem in fontes:
        for chave, elemento in lista:
            endereco = enderecos_origem.get(elemento, "")
            if endereco:  # a service the authority does not offer has no key
                linhas.append("%s=%s" % (chave, endereco))
    if gtin:
        linhas.append("%s=%s" % GTIN)
    return linhas


def gerar(pasta_dados, pasta_saida):
    ws = enderecos(os.path.join(pasta_dados, "wsnfe_4.00_mod55.xml"))
    with open(os.path.join(pasta_dados, "autorizadores.json"), encoding="utf-8") as f:
        autorizadores = json.load(f)["55"]
    estados = sorted(uf for uf, aut in autorizadores.items()
                     if len(uf) == 2 and uf != "AN")
    for ambiente, arquivo in ARQUIVOS.items():
        linhas = [
            "; Endereços dos serviços da NF-e (modelo 55, leiaute 4.00), ambiente de %s." % (
                "homologação" if ambiente == "homologacao" else "produção"),
            "; Uma seção por UF (a do autorizador que a atende), SVCAN e SVCRS (contingência) e AN (ambiente",
            "; nacional); uma chave por serviço. Gerado por tools/servers-ini/gerar_servidores.py.",
            "",
            "[PORTAL]",
            "endereco=%s" % PORTAL[ambiente],
            "",
        ]
        nacional = ws[autorizadores["AN"]][ambiente]
        for uf in estados:
            autorizador = autorizadores[uf]
            linhas += ["; autorizador: %s" % autorizador] if autorizador != uf else []
            linhas += secao(uf, SERVICOS_UF, ws[autorizador][ambiente], nacional=nacional) + [""]
        for svc in CONTINGENCIA:
            linhas += secao(svc, SERVICOS_UF, ws[autorizadores[svc]][ambiente], nacional=nacional) + [""]
        linhas += secao("AN", SERVICOS_AN, nacional)
        with open(os.path.join(pasta_saida, arquivo), "w", encoding="utf-8", newline="\r\n") as f:
            f.write("\n".join(linhas) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    gerar(sys.argv[1], sys.argv[2])
