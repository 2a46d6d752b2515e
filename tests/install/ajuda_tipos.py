#!/usr/bin/env python3
"""Compares the help strings a host reads from the registered type library (the listing of
krv_ajuda_tipos.exe: interface, member, help string per line) with the member table: every member the table
marks for the type library is there, once, with its one-line description, and nothing else is.

    ajuda_tipos.py <listing> <Quelbix.members.tsv> <Quelbix.enums.tsv>

Prints ok/FAIL lines and closes with "N passed, N failed"; the exit code is the number of failures."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "ocx"))
import krvMemberGen  # noqa: E402


def main(listing, members_tsv, enums_tsv):
    _, members = krvMemberGen.read_members(members_tsv, enums_tsv)
    expected = {(m.interface, m.name): krvMemberGen.description(m) for m in members if m.built}
    read = {}
    failures = []
    with open(listing, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line:
                continue
            interface, name, help_string = (line.split("\t") + ["", ""])[:3]
            if (interface, name) in read:
                failures.append(f"{interface}.{name} listed twice")
            read[(interface, name)] = help_string
    for key, text in expected.items():
        if key not in read:
            failures.append(f"{key[0]}.{key[1]} missing from the type library")
        elif read[key] != text:
            failures.append(f"{key[0]}.{key[1]}: help string {read[key]!r}, the table says {text!r}")
    for key in read.keys() - expected.keys():
        failures.append(f"{key[0]}.{key[1]} in the type library but not marked for it in the table")
    for failure in failures:
        print("FAIL help string: " + failure)
    matched = len(expected) - sum(1 for k in expected if k not in read or read[k] != expected[k])
    print(f"ok   help strings: {matched} of the {len(expected)} members of the table read back from the type library"
          if not failures else f"FAIL help strings: {len(failures)} differences")
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
