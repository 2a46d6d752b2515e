#!/usr/bin/env python3
"""Writes the generated parts of README.md: the automation object's members, from the contract's table
(src/ocx/Quelbix.members.tsv), and the INI file's sections and keys, from the engine's table of keys as a
fresh engine writes them (the program krv_chaves_ini prints them).

  gerar_leiame.py README.md src/ocx/Quelbix.members.tsv <krv_chaves_ini> [--conferir]

Each part sits between the lines "<!-- gerado: NAME -->" and "<!-- fim: NAME -->". With --conferir
nothing is written: the exit status is 1, with the part named, when the README differs from what would be
written. Python 3 standard library only.
"""

import subprocess
import sys

TIPOS = {"BSTR": "text", "long": "integer", "int": "integer", "VARIANT_BOOL": "boolean", "double": "number",
         "VARIANT": "variant", "IDispatch*": "object"}


def tipo(t):
    return TIPOS.get(t, t)


def argumentos(texto):
    if not texto:
        return []
    saida = []
    for a in texto.split(";"):
        nome, _, resto = a.partition(":")
        t, _, padrao = resto.partition("=")
        entrada_saida = t.endswith("*")
        t = t.rstrip("*")
        descricao = "%s: %s" % (nome, tipo(t))
        if padrao:
            descricao += " = %s" % padrao
        if entrada_saida:
            descricao += " (in and out)"
        saida.append(descricao)
    return saida


def membros(tsv):
    linhas = []
    interface_atual = None
    with open(tsv, encoding="utf-8") as f:
        for linha in f:
            if linha.startswith("#") or not linha.strip():
                continue
            campos = linha.rstrip("\n").split("\t")
            while len(campos) < 8:
                campos.append("")
            interface, _dispid, nome, tipo_membro, tipo_resultado, args, _param, na_biblioteca = campos[:8]
            if na_biblioteca.strip() != "yes":
                continue
            if interface != interface_atual:
                if interface_atual is not None:
                    linhas.append("")
                linhas += ["`%s`:" % interface, ""]
                interface_atual = interface
            if tipo_membro == "method":
                recebe = ", ".join(argumentos(args)) or "nothing"
                devolve = "nothing" if tipo_resultado in ("", "-") else tipo(tipo_resultado)
                linhas.append("- `%s(%s)`: method; takes %s; returns %s." % (
                    nome, ", ".join(a.split(":")[0] for a in argumentos(args)), recebe, devolve))
            else:
                acesso = "read-only" if tipo_membro == "readonly" else "read and write"
                indices = argumentos(args)
                alvo = "`%s(%s)`" % (nome, ", ".join(i.split(":")[0] for i in indices)) if indices else "`%s`" % nome
                linhas.append("- %s: property (%s), %s%s." % (
                    alvo, acesso, tipo(tipo_resultado), "; index " + ", ".join(indices) if indices else ""))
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
    if len(args) != 3:
        sys.exit(__doc__)
    leiame, tsv, programa = args
    with open(leiame, encoding="utf-8") as f:
        atual = f.read()
    novo = substituir(atual, "membros", membros(tsv))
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
