#!/usr/bin/env python3
"""Finds bindings of the form `name: name` inside a Component or a delegate.

Run by scripts/qmllint.sh.

In such a binding the right-hand side is looked up first among the ids of the
file and only then among the properties of the object being bound, so it
works only while an id of that name is in reach; inside a component or a
delegate (another context, or a `required property` of that name) it can
silently bind the property to itself. Name the source unambiguously instead
(`game: root.game`, or a different id).

same_name_bindings.py FILE... : prints each hit as FILE:LINE and exits 1 on any.
"""
import re
import sys

# A component, a delegate, or a view whose inline child is its delegate.
CONTEXT_START = re.compile(
    r"^\s*(?:Component\s*\{|delegate\s*:|(?:Repeater|ListView|GridView|PathView|TableView|Instantiator)\s*\{)"
)
SAME_NAME = re.compile(r"(?:^|[{;])\s*([A-Za-z_]\w*)\s*:\s*\1\s*(?=;|}|$)")


def strip(line):
    """The line without // comments and string literals."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(?:\\.|[^'\\])*'", "''", line)
    return line.split("//", 1)[0]


def scan(path):
    hits = []
    stack = []  # one entry per open brace: whether it is inside a component or delegate
    in_block_comment = False
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw
            if in_block_comment:
                if "*/" not in line:
                    continue
                line = line.split("*/", 1)[1]
                in_block_comment = False
            line = re.sub(r"/\*.*?\*/", "", line)
            if "/*" in line:
                line, in_block_comment = line.split("/*", 1)[0], True
            code = strip(line)
            inside = bool(stack and stack[-1])
            starts = bool(CONTEXT_START.match(code))
            for match in SAME_NAME.finditer(code):
                if inside or starts:
                    hits.append(f"{path}:{number}: `{match.group(1)}: {match.group(1)}` inside a component or delegate")
            for ch in code:
                if ch == "{":
                    stack.append(inside or starts)
                elif ch == "}" and stack:
                    stack.pop()
    return hits


def main(files):
    hits = [h for path in files for h in scan(path)]
    for h in hits:
        print(h)
    return 1 if hits else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
