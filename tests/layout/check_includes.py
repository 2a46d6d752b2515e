#!/usr/bin/env python3
"""Checks that the source folders include one another in one direction only.

Usage: check_includes.py [REPO]   (REPO defaults to the repository holding this script)

Every run first checks itself on a small tree it builds with one fault of each kind, then checks REPO.
It reads each #include "..." and #include <...> of src/, tests/, bench/ and examples/ and fails, listing
every fault as file:line, when:

  layer      src/rtl includes anything but rtl/; src/interop anything but rtl/ and interop/;
             src/common engine, events, datasets, rules, danfe or ocx; src/events, src/datasets,
             src/rules or src/danfe engine or ocx; src/engine ocx.
  glue       a file above the outside-library layer (src/ except src/interop and src/rtl, bench/,
             examples/, tests/ except tests/interop/) includes its glue over the C libraries: a header
             under src/interop/tarnwick/glue/, or any header of src/interop that includes a C library's
             header itself or through other headers of src/interop.
  c-library  a file of src/ outside src/interop, of bench/ or of examples/ includes a header of curl,
             libxml2, xmlsec, OpenSSL, zlib, libzip, cairo, pango, CUPS, fontconfig, libjpeg or libpng (tests may: they build their fixtures with them).
  cycle      the folders of src/ include one another in a circle.
"""

import os
import re
import sys
import tempfile

LAYERS = ["rtl", "interop", "common", "datasets", "rules", "danfe", "events", "engine", "ocx"]

# What each folder of src/ may not include (the design's arrows: rtl <- interop <- common;
# common <- datasets <- rules; common <- danfe <- events; all of them <- engine <- ocx).
FORBIDDEN = {
    "rtl": set(LAYERS) - {"rtl"},
    "interop": set(LAYERS) - {"rtl", "interop"},
    "common": {"engine", "events", "datasets", "rules", "danfe", "ocx"},
    "events": {"engine", "ocx"},
    "datasets": {"engine", "ocx"},
    "rules": {"engine", "ocx"},
    "danfe": {"engine", "ocx"},
    "engine": {"ocx"},
}

C_LIBRARY = re.compile(r"^(curl/|libxml/|xmlsec/|openssl/|zlib\.h$|zip\.h$|cairo|pango/|cups/|fontconfig/|jpeglib\.h$|png\.h$)")
GLUE_FOLDER = "src/interop/tarnwick/glue/"
SOURCE_ROOTS = ["src", "tests", "bench", "examples"]
EXTENSIONS = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')

# Known faults being mended elsewhere, as (file, included header's file name) pairs. Each one keeps main
# green until its mend is merged; then it goes from this list. A pair that no longer occurs is reported.
# Known faults let through while they are being mended: (file, included header name) pairs.
ALLOWED: set = set()

# Files outside src/interop that are meant to use the C libraries directly: the benchmarks' reference,
# the plain xmlsec1 loop that our signing is measured against.
C_LIBRARY_USERS = {"bench/xmlsec_loop.cpp"}


def read_includes(repo):
    """{relative path: [(line number, quoted?, included text)]} of every C/C++ file under the roots."""
    files = {}
    for root in SOURCE_ROOTS:
        for folder, _, names in os.walk(os.path.join(repo, root)):
            for name in sorted(names):
                if not name.endswith(EXTENSIONS):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, repo).replace(os.sep, "/")
                found = []
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m:
                            found.append((number, m.group(1) == '"', m.group(2)))
                files[rel] = found
    return files


def resolve(repo_files, including, text):
    """The repository path a quoted include names: beside the including file, then under src/, then
    under tests/; None when it names no file of the repository (a generated header)."""
    for base in (os.path.dirname(including), "src", "tests"):
        candidate = os.path.normpath(os.path.join(base, text)).replace(os.sep, "/")
        if candidate in repo_files:
            return candidate
    return None


def layer_of(path):
    parts = path.split("/")
    if len(parts) > 2 and parts[0] == "src" and parts[1] in LAYERS:
        return parts[1]
    return None


def above_glue(path):
    if path.startswith("tests/interop/") or path.startswith("src/interop/") or path.startswith("src/rtl/"):
        return False
    return path.startswith(("src/", "bench/", "examples/", "tests/"))


def glue_headers(files, edges):
    """Headers of src/interop that are glue: under the glue folder, or reaching a C library's header."""
    reaches = {}

    def reaches_c(path, seen):
        if path in reaches:
            return reaches[path]
        seen.add(path)
        result = any(not quoted and C_LIBRARY.match(text) for _, quoted, text in files[path])
        for target in edges.get(path, []):
            if not result and target.startswith("src/interop/") and target not in seen:
                result = reaches_c(target, seen)
        reaches[path] = result
        return result

    return {
        p for p in files
        if p.startswith("src/interop/") and p.endswith((".h", ".hpp"))
        and (p.startswith(GLUE_FOLDER) or reaches_c(p, set()))
    }


def find_cycles(graph):
    """Strongly connected groups of more than one folder (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group, key=LAYERS.index))

    for v in sorted(graph, key=LAYERS.index):
        if v not in index:
            visit(v)
    return groups


def check(repo, allowed):
    """(faults, allowances in use): each fault a (rule, "file:line: text") pair."""
    files = read_includes(repo)
    edges = {}
    for path, includes in files.items():
        edges[path] = [t for _, quoted, text in includes if quoted
                       for t in [resolve(files, path, text)] if t]
    glue = glue_headers(files, edges)

    faults, used = [], set()
    folder_graph, witness = {}, {}

    def fault(rule, path, number, message, included):
        key = (path, os.path.basename(included))
        if key in allowed:
            used.add(key)
        else:
            faults.append((rule, f"{path}:{number}: {message}"))

    for path in sorted(files):
        layer = layer_of(path)
        for number, quoted, text in files[path]:
            if not quoted:
                if C_LIBRARY.match(text) and path.startswith(("src/", "bench/", "examples/")) and not path.startswith("src/interop/") \
                        and path not in C_LIBRARY_USERS:
                    fault("c-library", path, number, f"includes <{text}>, a C library's header", text)
                continue
            target = resolve(files, path, text)
            target_layer = layer_of(target) if target else (text.split("/")[0] if "/" in text else None)
            if target_layer not in LAYERS:
                target_layer = None
            if layer and target_layer and target_layer in FORBIDDEN.get(layer, ()):
                fault("layer", path, number, f'src/{layer} includes "{text}" of src/{target_layer}', text)
            if target in glue and above_glue(path):
                fault("glue", path, number, f'includes "{text}", glue over the C libraries', text)
            if layer and target_layer and target_layer != layer:
                folder_graph.setdefault(layer, set()).add(target_layer)
                witness.setdefault((layer, target_layer), f"{path}:{number}")

    for group in find_cycles(folder_graph):
        members = set(group)
        arrows = [f"{a} -> {b} ({witness[(a, b)]})" for a in group for b in sorted(folder_graph[a], key=LAYERS.index)
                  if b in members]
        faults.append(("cycle", "folders " + ", ".join(group) + " include one another: " + "; ".join(arrows)))
    return faults, used


def self_test():
    """Every rule fires on a tree made to break it, the allowance silences its pair, a clean tree passes."""
    tree = {
        "src/rtl/Base.h": '#include "common/Top.h"\n',
        "src/interop/tarnwick/Face.h": "#pragma once\n",
        "src/interop/tarnwick/Wrap.h": "#include <curl/curl.h>\n",
        "src/interop/tarnwick/Via.h": '#include "interop/tarnwick/Wrap.h"\n',
        "src/interop/tarnwick/glue/Handles.h": "#pragma once\n",
        "src/interop/tarnwick/Impl.cpp": '#include "interop/tarnwick/glue/Handles.h"\n#include <openssl/evp.h>\n',
        "src/common/Top.h": '#include "interop/tarnwick/Face.h"\n#include "danfe/Print.h"\n',
        "src/danfe/Print.h": '#include "common/Top.h"\n#include "engine/Run.h"\n',
        "src/engine/Run.h": '#include "ocx/Com.h"\n#include "interop/tarnwick/Via.h"\n',
        "src/engine/Old.cpp": '#include "interop/tarnwick/Wrap.h"\n',
        "src/ocx/Com.h": '#include "engine/Run.h"\n#include "Generated_i.h"\n',
        "bench/b.cpp": '#include "interop/tarnwick/glue/Handles.h"\n',
        "tests/engine/t.cpp": "#include <zlib.h>\n",
        "examples/e.cpp": "#include <zlib.h>\n",
        "tests/support/pki.cpp": "#include <openssl/x509.h>\n",
        "tests/interop/tarnwick/w.cpp": '#include "interop/tarnwick/Wrap.h"\n#include <zip.h>\n',
    }
    expected = {
        ("layer", "src/rtl/Base.h:1"),
        ("layer", "src/common/Top.h:2"),
        ("layer", "src/danfe/Print.h:2"),
        ("layer", "src/engine/Run.h:1"),
        ("glue", "src/engine/Run.h:2"),
        ("glue", "bench/b.cpp:1"),
        ("c-library", "examples/e.cpp:1"),
    }
    with tempfile.TemporaryDirectory() as repo:
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(repo, path)), exist_ok=True)
            with open(os.path.join(repo, path), "w", encoding="utf-8") as f:
                f.write(text)
        faults, used = check(repo, {("src/engine/Old.cpp", "Wrap.h")})
        found = {(rule, text.split(": ")[0]) for rule, text in faults if rule != "cycle"}
        cycles = [text for rule, text in faults if rule == "cycle"]
        problems = [f"missed {e}" for e in sorted(expected - found)]
        problems += [f"reported wrongly {f}" for f in sorted(found - expected)]
        if sorted(c.split(" include")[0] for c in cycles) != ["folders common, danfe", "folders engine, ocx"]:
            problems.append(f"cycles reported: {cycles}")
        if used != {("src/engine/Old.cpp", "Wrap.h")}:
            problems.append(f"allowance not applied: {used}")
        for path in ("src/rtl/Base.h", "src/common/Top.h", "src/danfe/Print.h", "src/engine/Run.h", "src/ocx/Com.h",
                     "bench/b.cpp", "examples/e.cpp"):
            os.remove(os.path.join(repo, path))
        clean, _ = check(repo, {("src/engine/Old.cpp", "Wrap.h")})
        if clean:
            problems.append(f"faults in a clean tree: {clean}")
    return problems


def main(argv):
    problems = self_test()
    if problems:
        print("check_includes.py does not check what it should:", *problems, sep="\n  ")
        return 2
    repo = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    faults, used = check(repo, ALLOWED)
    for key in sorted(ALLOWED - used):
        print(f"note: allowance {key} no longer needed; remove it from tests/layout/check_includes.py")
    if faults:
        print(f"{len(faults)} include(s) break the layering:")
        for rule, text in faults:
            print(f"  [{rule}] {text}")
        return 1
    print(f"includes of {repo} follow the layering ({len(used)} known fault(s) allowed)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
