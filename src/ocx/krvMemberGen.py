#!/usr/bin/env python3
"""Writes the listings of the COM contract from its two tables.

    krvMemberGen.py <Quelbix.members.tsv> <Quelbix.enums.tsv> <output folder>

Outputs, each rewritten only when its text changes (so a table edit rebuilds only what it touches):
  Quelbix_enums.inc          the enumerations of the type library (included by Quelbix.idl)
  Quelbix_<interface>.inc    the body of each interface: the members the type library carries, each with
                             its description (what it takes and returns) as its help string
  krvMemberList.h            every member of the contract, for the native member tables' test
  krvMemberThunks.h          the vtable methods of each interface, for the COM shell
"""
import os
import sys

KINDS = ("property", "readonly", "method")
BRIDGE = {"BSTR": "Text", "VARIANT_BOOL": "Bool", "long": "Int", "int": "Int", "short": "Int"}
CXX_TYPE = {"long": "LONG", "int": "INT", "short": "SHORT"}


class TableError(Exception):
    pass


def read_rows(path, columns):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != columns:
                raise TableError(f"{path}:{number}: {len(fields)} columns, {columns} expected")
            rows.append((f"{path}:{number}", fields))
    return rows


class Arg:
    def __init__(self, where, text):
        name, sep, rest = text.partition(":")
        if not sep or not name or not rest:
            raise TableError(f"{where}: argument {text!r} is not name:type")
        type_, eq, default = rest.partition("=")
        self.name = name
        self.inout = type_.endswith("*")
        self.type = type_.rstrip("*")
        self.default = None
        if eq:
            if not (len(default) >= 2 and default[0] == default[-1] == '"'):
                raise TableError(f"{where}: default of {name} is not a quoted text")
            self.default = default[1:-1]


class Member:
    def __init__(self, where, fields, enums):
        self.where = where
        self.interface, dispid, self.name, self.kind, self.type, args, self.result, built = fields
        if self.kind not in KINDS:
            raise TableError(f"{where}: kind {self.kind!r}")
        if built not in ("yes", "no"):
            raise TableError(f"{where}: type library column is {built!r}, not yes or no")
        try:
            self.dispid = int(dispid)
        except ValueError:
            raise TableError(f"{where}: DISPID {dispid!r}") from None
        self.built = built == "yes"
        self.args = [Arg(where, a) for a in args.split(";")] if args else []
        for t in [a.type for a in self.args] + ([self.type] if self.type != "-" else []):
            if t not in BRIDGE and t not in enums:
                raise TableError(f"{where}: unknown type {t!r}")
        if (self.type == "-") != (self.result == ""):
            raise TableError(f"{where}: a result type needs a result parameter and none without")
        if self.kind != "method" and (self.args or self.type == "-"):
            raise TableError(f"{where}: a property has a type and no arguments")


# ---- Descriptions ------------------------------------------------------------------------------------

# What a host's developer reads for each type; an enumeration is named by itself.
TYPE_WORDS = {"BSTR": "text", "VARIANT_BOOL": "boolean", "long": "integer", "int": "integer", "short": "integer"}


def type_word(t):
    return TYPE_WORDS.get(t, t)


def arg_description(a):
    text = f"{a.name}: {type_word(a.type)}"
    if a.default is not None:
        text += ", optional (empty by default)" if a.default == "" else f", optional ({a.default} by default)"
    if a.inout:
        text += ", in and out"
    return text


def description(m):
    """One line on what a member takes and returns (the type library's help string, the README's line)."""
    if m.kind != "method":
        access = "read-only" if m.kind == "readonly" else "read and write"
        return f"property ({access}), {type_word(m.type)}"
    takes = "; ".join(arg_description(a) for a in m.args) or "nothing"
    returns = "nothing" if m.type == "-" else type_word(m.type)
    return f"method; takes {takes}; returns {returns}"


def read_members(members_tsv, enums_tsv):
    enums = [fields for _, fields in read_rows(enums_tsv, 3)]
    names = {e[0] for e in enums}
    return enums, [Member(where, fields, names) for where, fields in read_rows(members_tsv, 8)]


# ---- IDL ---------------------------------------------------------------------------------------------

def idl_arg(a):
    attrs = "in, out" if a.inout else "in"
    if a.default is not None:
        value = f'"{a.default}"' if a.type == "BSTR" else a.default
        attrs += f", defaultvalue({value})"
    return f"[{attrs}] {a.type}{'*' if a.inout else ''} {a.name}"


def idl_lines(m):
    head = f'    [id({m.dispid}), helpstring("{description(m)}")'
    if m.kind != "method":
        lines = [f"{head}, propget] HRESULT {m.name}([out, retval] {m.type}* {m.result});"]
        if m.kind == "property":
            lines.append(f"{head}, propput] HRESULT {m.name}([in] {m.type} {m.result});")
        return lines
    params = [idl_arg(a) for a in m.args]
    if m.type != "-":
        params.append(f"[out, retval] {m.type}* {m.result}")
    return [f"{head}] HRESULT {m.name}({', '.join(params)});"]


def enum_lines(enums):
    lines = []
    for name, guid, values in enums:
        lines.append(f"  typedef [uuid({guid.strip('{}')}), version(1.0)]")
        lines.append(f"  enum {name} {{")
        items = values.split(",")
        for i, item in enumerate(items):
            lines.append(f"    {item.replace('=', ' = ')}{',' if i + 1 < len(items) else ''}")
        lines.append(f"  }} {name};")
        lines.append("")
    return lines[:-1]


# ---- C++ ---------------------------------------------------------------------------------------------

def cxx_type(t):
    return CXX_TYPE.get(t, t)


def bridge(t):
    return BRIDGE.get(t, "Int")  # an enumeration crosses as its value


def thunks(m):
    core = "this->FCore"
    if m.kind != "method":
        kind = bridge(m.type)
        t = cxx_type(m.type)
        lines = [f"HRESULT STDMETHODCALLTYPE get_{m.name}({t}* {m.result}) override "
                 f"{{ return {core}.Get{kind}({m.dispid}, {m.result}); }}"]
        if m.kind == "property":
            lines.append(f"HRESULT STDMETHODCALLTYPE put_{m.name}({t} {m.result}) override "
                         f"{{ return {core}.Put{kind}({m.dispid}, {m.result}); }}")
        return lines
    params, values, outs = [], [], []
    for i, a in enumerate(m.args):
        if a.inout:
            if bridge(a.type) != "Text":
                raise TableError(f"{m.where}: {m.name}: only text arguments cross the bridge in/out")
            params.append(f"{cxx_type(a.type)}* {a.name}")
            values.append(f"TextArgRef({a.name})")
            outs.append(f"{{{i}, {a.name}}}")
            continue
        params.append(f"{cxx_type(a.type)} {a.name}")
        values.append(f"{bridge(a.type)}Arg({a.name})")
    args = "{" + ", ".join(values) + "}"
    out = f", {{{', '.join(outs)}}}" if outs else ""
    if m.type == "-":
        call = f"CallVoid({m.dispid}, {args}{out})"
    else:
        kind = bridge(m.type)
        params.append(f"{cxx_type(m.type)}* {m.result}")
        call = f"Call{kind}({m.dispid}, {args}, {m.result}{out})"
    return [f"HRESULT STDMETHODCALLTYPE {m.name}({', '.join(params)}) override {{ return {core}.{call}; }}"]


def macro(name, lines):
    if not lines:
        return [f"#define {name}"]
    return [f"#define {name} \\"] + [f"  {l} \\" for l in lines[:-1]] + [f"  {lines[-1]}"]


GENERATED = "Generated from src/ocx/Quelbix.members.tsv by src/ocx/krvMemberGen.py: edit the table, not this file."


def member_list(members):
    out = [f"// {GENERATED}", "#pragma once", "", "#include <cstdint>", "", "namespace krv::ocx {", "",
           "// Every member of the contract in interface order; InTypeLibrary marks those the type library carries.",
           "struct TContractMember {",
           "  const char* Interface;",
           "  std::int32_t DispId;",
           "  const char* Name;",
           "  const char* Kind;  // \"property\", \"readonly\" or \"method\"",
           "  bool InTypeLibrary;",
           "};", "",
           "inline constexpr TContractMember kContractMembers[] = {"]
    for m in members:
        out.append(f'    {{"{m.interface}", {m.dispid}, "{m.name}", "{m.kind}", {"true" if m.built else "false"}}},')
    out += ["};", "", "}  // namespace krv::ocx", ""]
    return out


def thunk_header(interfaces):
    out = [f"// {GENERATED}",
           "// KRV_THUNKS_<interface>: the vtable methods of the interface's members, each handing its DISPID",
           "// and its values to the object's core (this->FCore).", "#pragma once", ""]
    for name, members in interfaces.items():
        lines = [l for m in members if m.built for l in thunks(m)]
        out += macro(f"KRV_THUNKS_{name}", lines) + [""]
    return out


def write(path, lines):
    text = "\n".join(lines) + "\n"
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    members_tsv, enums_tsv, out = argv[1:]
    enums, members = read_members(members_tsv, enums_tsv)
    interfaces = {}
    for m in members:
        interfaces.setdefault(m.interface, []).append(m)
    for name, rows in interfaces.items():
        seen = {}
        for m in rows:
            if m.dispid in seen:
                raise TableError(f"{m.where}: DISPID {m.dispid} of {m.name} already taken by {seen[m.dispid]}")
            seen[m.dispid] = m.name
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "Quelbix_enums.inc"), enum_lines(enums))
    for name, rows in interfaces.items():
        write(os.path.join(out, f"Quelbix_{name}.inc"), [l for m in rows if m.built for l in idl_lines(m)])
    write(os.path.join(out, "krvMemberList.h"), member_list(members))
    write(os.path.join(out, "krvMemberThunks.h"), thunk_header(interfaces))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except TableError as e:
        sys.stderr.write(f"error: {e}\n")
        sys.exit(1)
