#!/usr/bin/env python3
"""Lists the include cycles among the units of a folder, tests left out.

A unit is a header and its source (a.h, a.cpp); unit A uses unit B when either file of A
includes B's header by its path from the top of the repository. Prints each cycle's units
and exits 1 when there is one; prints nothing and exits 0 otherwise.

    scripts/include-cycles.py application
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def units(top, folder):
    uses = {}
    for path in sorted((top / folder).rglob('*')):
        if path.suffix not in ('.h', '.cpp') or 'tests' in path.relative_to(top).parts:
            continue
        unit = path.relative_to(top).with_suffix('').as_posix()
        found = uses.setdefault(unit, set())
        for included in INCLUDE.findall(path.read_text(errors='replace')):
            other = Path(included).with_suffix('').as_posix()
            if other != unit and (top / included).exists():
                found.add(other)
    return uses


def cycles(uses):
    # Tarjan's strongly connected components; each component of two or more units is a cycle.
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for other in uses.get(unit, ()):
            if other not in uses:
                continue
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == unit:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for unit in sorted(uses):
        if unit not in index:
            visit(unit)
    return sorted(found)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    top = Path(__file__).resolve().parent.parent
    found = cycles(units(top, sys.argv[1]))
    for component in found:
        print('include cycle: ' + ' <-> '.join(component))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
