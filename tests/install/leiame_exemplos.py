#!/usr/bin/env python3
"""Writes each example block of the README (a fenced block, its list indentation removed) into a folder as
NN.<language>, one file per block in the README's order, and prints the files' names. A block of a
language the installed-tree test does not run or check is an error: no example goes untried.

    leiame_exemplos.py <README.md> <folder>"""
import os
import re
import sys

# The languages whose examples run-installed.sh runs (js, vb), loads (ini), converts (tx2) or checks (sh).
LANGUAGES = ("sh", "ini", "js", "vb", "tx2")
FENCE = re.compile(r"^( *)```(\S*)\s*$")


def blocks(text):
    found, current = [], None
    for number, line in enumerate(text.splitlines(), 1):
        m = FENCE.match(line)
        if current is None:
            if m:
                current = (number, len(m.group(1)), m.group(2), [])
        elif m and not m.group(2):
            found.append(current)
            current = None
        else:
            indent = current[1]
            current[3].append(line[indent:] if line[:indent].strip() == "" else line)
    if current is not None:
        raise ValueError(f"README.md:{current[0]}: block not closed")
    return found


def main(readme, folder):
    with open(readme, encoding="utf-8") as f:
        found = blocks(f.read())
    os.makedirs(folder, exist_ok=True)
    for index, (number, _, language, lines) in enumerate(found, 1):
        if language not in LANGUAGES:
            print(f"README.md:{number}: no test runs an example of language {language!r}", file=sys.stderr)
            return 1
        name = f"{index:02d}.{language}"
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))
        print(name)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
