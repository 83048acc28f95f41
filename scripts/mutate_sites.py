#!/usr/bin/env python3
"""Mutation sites of the core's C++ sources, for scripts/mutate.sh.

  mutate_sites.py list ROOT SEED FOLDER...   every site, in the seed's order
  mutate_sites.py apply ROOT KEY             writes one site's change into ROOT
  mutate_sites.py known FILE...              the site keys a record or a list holds

A site is one change of one line: a comparison flipped, a condition negated,
a return value swapped (1 and 0), a call statement removed, < and <= (or > and
>=) swapped, + and - swapped inside an index. It is named by a key that
survives edits elsewhere in the file: the file, the kind, a hash of the
line's text, which of the identical lines it is and which match on the line.

`list` prints one site a line, tab-separated: key, file, line number, kind,
the line as it is, the line as changed. The order is a shuffle by the seed of
the sorted sites, so the same seed and sources give the same order and a
sample is its first N sites.
"""
import hashlib
import random
import re
import sys
from pathlib import Path

COMPARISON_FLIP = {"==": "!=", "!=": "==", "<": ">=", ">=": "<", ">": "<=", "<=": ">"}
BOUNDARY_SWAP = {"<": "<=", "<=": "<", ">": ">=", ">=": ">"}
# A binary comparison as the code's format writes it: spaced on both sides,
# which sets it apart from templates, shifts, arrows and includes.
COMPARISON = re.compile(r"(?<=\S) (==|!=|<=|>=|<|>) (?=\S)")
CONDITION = re.compile(r"\b(if|while) \(")
RETURN_01 = re.compile(r"\breturn ([01]);")
# A statement that is one call whose result is dropped: `f(...);`,
# `a.f(...);`, `ns::f(...);`. A declaration (`Type name(...)`) has a space
# before its parenthesis and is left out.
CALL_STATEMENT = re.compile(r"^(\s*)((?:[A-Za-z_]\w*(?:::|\.|->))*[A-Za-z_]\w*\(.*\));\s*$")
NOT_CALLS = {"return", "if", "while", "for", "switch", "sizeof", "static_assert", "case", "do", "else"}
INDEX_SIGN = re.compile(r" ([+-]) ")


def masked(line):
    """The line with string and character literals blanked and any // comment
    cut, so no operator is found inside them. Same length as the line."""
    out = list(line)
    i = 0
    while i < len(line):
        c = line[i]
        if c in "\"'":
            j = i + 1
            while j < len(line) and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            for k in range(i + 1, min(j, len(line))):
                out[k] = "_"
            i = j + 1
        elif line.startswith("//", i):
            for k in range(i, len(line)):
                out[k] = " "
            break
        else:
            i += 1
    return "".join(out)


def matching_paren(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def bracket_spans(text):
    spans, stack = [], []
    for i, c in enumerate(text):
        if c == "[":
            stack.append(i)
        elif c == "]" and stack:
            spans.append((stack.pop(), i))
    return spans


def line_changes(line):
    """Every (kind, changed line) of one source line."""
    m = masked(line)
    changes = []
    for match in COMPARISON.finditer(m):
        op, at, end = match.group(1), match.start(1), match.end(1)
        changes.append(("comparison " + op + " to " + COMPARISON_FLIP[op], line[:at] + COMPARISON_FLIP[op] + line[end:]))
        if op in BOUNDARY_SWAP:
            changes.append(("boundary " + op + " to " + BOUNDARY_SWAP[op], line[:at] + BOUNDARY_SWAP[op] + line[end:]))
    for match in CONDITION.finditer(m):
        open_at = match.end() - 1
        close_at = matching_paren(m, open_at)
        if close_at < 0:
            continue  # the condition goes on past this line
        changes.append(("condition of " + match.group(1) + " negated",
                        line[:open_at + 1] + "!(" + line[open_at + 1:close_at] + ")" + line[close_at:]))
    for match in RETURN_01.finditer(m):
        swapped = "0" if match.group(1) == "1" else "1"
        changes.append(("return " + match.group(1) + " to " + swapped,
                        line[:match.start(1)] + swapped + line[match.end(1):]))
    call = CALL_STATEMENT.match(m)
    if call and call.group(2).split("(")[0].split(".")[-1] not in NOT_CALLS and \
            matching_paren(m, m.index("(")) == len(m.rstrip()) - 2:
        changes.append(("call removed", call.group(1) + "{}\n"))
    for start, end in bracket_spans(m):
        for match in INDEX_SIGN.finditer(m, start, end):
            other = "-" if match.group(1) == "+" else "+"
            at = match.start(1)
            changes.append(("index " + match.group(1) + " to " + other, line[:at] + other + line[at + 1:]))
    return changes


def code_lines(text):
    """(number, line) of the lines that hold code: not in a block comment, not
    a preprocessor line, not a comment line."""
    in_block = False
    for number, line in enumerate(text.splitlines(keepends=True), 1):
        stripped = line.strip()
        if in_block:
            if "*/" in stripped:
                in_block = False
            continue
        if stripped.startswith("/*"):
            in_block = "*/" not in stripped
            continue
        if not stripped or stripped.startswith("#") or stripped.startswith("//"):
            continue
        yield number, line


def sites(root, folders):
    out = []
    for folder in folders:
        for path in sorted((root / folder).rglob("*.cpp")):
            relative = path.relative_to(root).as_posix()
            seen = {}
            for number, line in code_lines(path.read_text()):
                digest = hashlib.sha1(line.strip().encode()).hexdigest()[:10]
                copy = seen.get(digest, 0)
                seen[digest] = copy + 1
                for index, (kind, changed) in enumerate(line_changes(line)):
                    key = "%s:%s:%d:%d" % (relative, digest, copy, index)
                    out.append((key, relative, number, kind, line.rstrip("\n"), changed.rstrip("\n")))
    return out


def main(argv):
    if len(argv) >= 4 and argv[1] == "list":
        root = Path(argv[2])
        found = sorted(sites(root, argv[4:]))
        random.Random(int(argv[3])).shuffle(found)
        for site in found:
            print("\t".join(str(field) for field in site))
        return 0
    if len(argv) == 4 and argv[1] == "apply":
        root, key = Path(argv[2]), argv[3]
        relative = key.split(":")[0]
        for site_key, _, number, _, _, changed in sites(root, [relative.split("/")[0]]):
            if site_key != key:
                continue
            path = root / relative
            lines = path.read_text().splitlines(keepends=True)
            lines[number - 1] = changed + "\n"
            path.write_text("".join(lines))
            return 0
        print("mutate_sites.py: no site " + key, file=sys.stderr)
        return 1
    if len(argv) >= 2 and argv[1] == "known":
        # Keys begin a record's line and fill the first cell of a list's rows.
        key = re.compile(r"[\w/.+-]+\.cpp:[0-9a-f]{10}:\d+:\d+")
        for name in argv[2:]:
            if Path(name).exists():
                for found in key.findall(Path(name).read_text()):
                    print(found)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
