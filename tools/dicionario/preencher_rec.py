#!/usr/bin/env python3
"""Fills the column "rec" of NFeDataSets.tsv from the authority's pipe-delimited TXT import layout.

A REC line is RECORD|value|value|...; a field's rec lists the items RECORD=POSITION that it receives
(the record code is position 1, so the first value is position 2). The layout table has one row per
position and layout; these rows are used:

    4.00/emissor   layout 4.00 (the layout of the authority's own free emitter): items RECORD=POSITION
    3.10/nfe_txt   layout 3.10: the same items where 3.10 puts the same field at the same position,
                   else items 3.10:RECORD=POSITION, which only a layout 3.10 conversion reads

A row names its field by its id in the layout (B09, N12a ...); the dictionary field of that id whose tag
is the row's, preferring one of the row's layout, receives the item. A row without id is matched by
its tag in the part of its record.

    preencher_rec.py LAYOUT_TSV     rewrite NFeDataSets.tsv (then run gerar_dicionario.py)
"""
import csv
import os
import re
import sys

TABELA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NFeDataSets.tsv")
LEIAUTES = (("4.00/emissor", "4.00", ""), ("3.10/nfe_txt", "3.10", "3.10:"))


def ler_dicionario():
    with open(TABELA, newline="", encoding="utf-8") as f:
        leitor = csv.DictReader(f, delimiter="\t")
        return leitor.fieldnames, list(leitor)


def campo_do_item(linhas, versao, registro, tag, ident):
    def com_versao(candidatos):
        preferidos = [c for c in candidatos if versao in c["layouts"].split()]
        return (preferidos or candidatos)[0] if candidatos else None

    if ident:
        candidatos = [c for c in linhas if "_" in c["nome"] and c["nome"].split("_", 1)[1] == ident]
        mesma_tag = [c for c in candidatos if c["nome"].split("_", 1)[0].lower() == tag.lower()]
        return com_versao(mesma_tag or candidatos)
    parte = re.match(r"[A-Z]+", registro).group(0)
    return com_versao([c for c in linhas if c["parte"] == parte and c["nome"].split("_", 1)[0] == tag])


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    colunas, linhas = ler_dicionario()
    itens = {id(c): [] for c in linhas}
    por_posicao = {}  # (record, position) -> field of layout 4.00
    sem_campo = []
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        tabela = list(csv.DictReader(f, delimiter="\t"))
    for variante, versao, prefixo in LEIAUTES:
        for r in tabela:
            if r["layout_version"] != variante or r["record"].upper() in ("NOTAFISCAL", "NOTA FISCAL"):
                continue
            posicao = int(r["position"])
            if posicao < 2:
                continue
            campo = campo_do_item(linhas, versao, r["record"], r["tag"], r["field_id"])
            if campo is None:
                sem_campo.append("%s %s=%d (%s)" % (variante, r["record"], posicao, r["tag"]))
                continue
            chave = (r["record"].upper(), posicao)
            if not prefixo:
                por_posicao[chave] = campo
                item = "%s=%d" % (r["record"], posicao)
            elif por_posicao.get(chave) is campo:
                continue  # the same item as layout 4.00
            else:
                item = "%s%s=%d" % (prefixo, r["record"], posicao)
            if item not in itens[id(campo)]:
                itens[id(campo)].append(item)
    for c in linhas:
        c["rec"] = ",".join(itens[id(c)])
    with open(TABELA, "w", newline="", encoding="utf-8") as f:
        escritor = csv.DictWriter(f, fieldnames=colunas, delimiter="\t", lineterminator="\n")
        escritor.writeheader()
        escritor.writerows(linhas)
    for s in sem_campo:
        print("sem campo no dicionário: " + s, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
