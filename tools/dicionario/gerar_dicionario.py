#!/usr/bin/env python3
"""Writes the dataset dictionaries from their one source table, NFeDataSets.tsv.

The table holds one row per field, part by part in dictionary order; a part's first row is its handle,
and the row of a detail's key field names its master as MASTER.field in the column "mestre". The column
"layouts" records the layouts that carry the field (the authority's layout tables and schemas); it is
not written.

    gerar_dicionario.py              write the files below resources/Templates/Conversor
    gerar_dicionario.py --verificar  exit 1 when a written file differs from what the table gives
"""
import csv
import os
import sys
from xml.sax.saxutils import quoteattr

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABELA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NFeDataSets.tsv")
DESTINO = os.path.join(RAIZ, "resources", "Templates", "Conversor")
# The export dictionary has the same structure; it is a file of its own so that an installation can
# tailor it.
ARQUIVOS = ("NFeDataSets.xml", "NFeDataSets_Exportacao.xml")
ATRIBUTOS = ("nome", "tamanho", "escape", "requerido", "tagvazia", "visible", "tpnode", "enum", "dica", "display", "rec")


def ler_tabela():
    partes = []
    with open(TABELA, newline="", encoding="utf-8") as f:
        for linha in csv.DictReader(f, delimiter="\t"):
            if not partes or partes[-1]["nome"] != linha["parte"]:
                partes.append({"nome": linha["parte"], "campos": [], "link": None})
            parte = partes[-1]
            parte["campos"].append(linha)
            if linha["mestre"]:
                mestre, campo = linha["mestre"].split(".")
                parte["link"] = (mestre, campo, linha["nome"])
    return partes


def gerar(partes):
    saida = ['<?xml version="1.0" encoding="UTF-8"?>', "<NFeDataSets>"]
    for parte in partes:
        saida.append("  <%s>" % parte["nome"])
        saida.append("    <campos>")
        for campo in parte["campos"]:
            attrs = " ".join("%s=%s" % (a, quoteattr(campo[a])) for a in ATRIBUTOS if campo[a])
            saida.append("      <campo %s/>" % attrs)
        saida.append("    </campos>")
        if parte["link"]:
            saida.append('    <link mastersource="%s" masterfield="%s" keyfield="%s"/>' % parte["link"])
        else:
            saida.append("    <link/>")
        saida.append("  </%s>" % parte["nome"])
    saida.append("</NFeDataSets>")
    return "\r\n".join(saida) + "\r\n"


def main():
    texto = gerar(ler_tabela())
    verificar = "--verificar" in sys.argv[1:]
    diferentes = []
    for nome in ARQUIVOS:
        caminho = os.path.join(DESTINO, nome)
        if verificar:
            try:
                with open(caminho, encoding="utf-8", newline="") as f:
                    if f.read() != texto:
                        diferentes.append(caminho)
            except OSError:
                diferentes.append(caminho)
        else:
            os.makedirs(DESTINO, exist_ok=True)
            with open(caminho, "w", encoding="utf-8", newline="") as f:
                f.write(texto)
    for caminho in diferentes:
        print("difere da tabela: " + os.path.relpath(caminho, RAIZ), file=sys.stderr)
    return 1 if diferentes else 0


if __name__ == "__main__":
    sys.exit(main())
