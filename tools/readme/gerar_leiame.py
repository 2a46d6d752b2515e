#!/usr/bin/env python3
"""Writes the generated parts of README.md: the automation object's members, from the contract's tables
(src/ocx/Quelbix.members.tsv and Quelbix.enums.tsv, described as in the type library's help strings), and
the INI file's sections and keys, from the engine's table of keys as a fresh engine writes them (the
program krv_chaves_ini prints them).

  gerar_leiame.py README.md src/ocx/Quelbix.members.tsv src/ocx/Quelbix.enums.tsv <krv_chaves_ini> [--conferir]

Each part sits between the lines "<!-- gerado: NAME -->" and "<!-- fim: NAME -->". With --conferir
nothing is written: the exit status is 1, with the part named, when the README differs from what would be
written. Python 3 standard library only.
"""

import os
import subprocess
import sys

# The contract's table is read, and each member described, as the type library's listings are.
sys.dont_write_bytecode = True  # nothing is left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "ocx"))
import krvMemberGen  # noqa: E402


def membros(membros_tsv, enums_tsv):
    linhas, atual = [], None
    for m in krvMemberGen.read_members(membros_tsv, enums_tsv)[1]:
        if not m.built:
            continue
        if m.interface != atual:
            if atual is not None:
                linhas.append("")
            linhas += ["`%s`:" % m.interface, ""]
            atual = m.interface
        chamada = "%s(%s)" % (m.name, ", ".join(a.name for a in m.args)) if m.kind == "method" else m.name
        linhas.append("- `%s`: %s." % (chamada, krvMemberGen.description(m)))
    return linhas


def chaves(programa):
    saida = subprocess.run([programa], check=True, capture_output=True, text=True).stdout
    linhas, secao, atuais = [], None, []

    def fechar():
        if secao is not None:
            linhas.append("- `[%s]`: %s." % (secao, ", ".join("`%s`" % c for c in atuais)))

    for linha in saida.splitlines():
        if linha.startswith("[") and linha.endswith("]"):
            fechar()
            secao, atuais = linha[1:-1], []
        elif linha:
            atuais.append(linha)
    fechar()
    return linhas


def substituir(texto, nome, linhas):
    inicio, fim = "<!-- gerado: %s -->" % nome, "<!-- fim: %s -->" % nome
    a, b = texto.find(inicio), texto.find(fim)
    if a < 0 or b < a:
        sys.exit("README sem as marcas da parte %s" % nome)
    return texto[:a + len(inicio)] + "\n" + "\n".join(linhas) + "\n" + texto[b:]


def main():
    args = [a for a in sys.argv[1:] if a != "--conferir"]
    if len(args) != 4:
        sys.exit(__doc__)
    leiame, membros_tsv, enums_tsv, programa = args
    with open(leiame, encoding="utf-8") as f:
        atual = f.read()
    novo = substituir(atual, "membros", membros(membros_tsv, enums_tsv))
    novo = substituir(novo, "ini", chaves(programa))
    if "--conferir" in sys.argv:
        if novo != atual:
            sys.exit("README.md difere do que tools/readme/gerar_leiame.py escreve (membros ou chaves do INI): "
                     "execute-o e inclua o resultado")
        return
    with open(leiame, "w", encoding="utf-8") as f:
        f.write(novo)


if __name__ == "__main__":
    main()
