#!/usr/bin/env python3
"""Checks that each folder of the program includes only itself and the folders
below it: the ties that the libraries' link order cannot catch, since every
target sees the whole tree on its include path.

Usage: check_includes.py [ROOT]

Prints one line per include that crosses a tie not listed below, and exits 1
if there is any (0 otherwise).
"""

import os
import re
import sys

# What each folder may include besides itself, lowest first.
MAY_USE = {
    "core": [],
    "stats": ["core"],
    "demography": ["core"],
    "genealogy": ["core", "demography"],
    "mutation": ["core", "demography", "genealogy"],
    "parameters": ["core", "demography", "genealogy"],
    "files": ["core", "demography", "genealogy", "parameters"],
    "check": ["core", "demography", "genealogy", "parameters", "files"],
    "run": ["core", "demography", "genealogy", "mutation", "stats", "parameters", "files", "check"],
    "reftable": ["core", "demography", "genealogy", "mutation", "stats", "parameters", "files",
                 "check", "run"],
    "cli": ["core", "demography", "genealogy", "mutation", "stats", "parameters", "files", "check",
            "run", "reftable"],
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')


def lower_first(may_use):
    """The folders in an order where each comes after everything it may use;
    None when the ties form a circle."""
    order, placed = [], set()
    while len(order) < len(may_use):
        ready = [f for f in may_use if f not in placed and all(u in placed for u in may_use[f])]
        if not ready:
            return None
        for f in sorted(ready):
            order.append(f)
            placed.add(f)
    return order


def crossings(root, may_use):
    """(file, line number, included folder) for every include a folder may not make."""
    found = []
    for folder in sorted(may_use):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m and m.group(1) != folder and m.group(1) not in may_use[folder]:
                        found.append((folder + "/" + name, number, m.group(1)))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    if lower_first(MAY_USE) is None:
        print("the folders' ties form a circle")
        return 1
    bad = crossings(root, MAY_USE)
    for name, number, used in bad:
        print("%s:%d includes %s/, which %s/ may not use" % (name, number, used, name.split("/")[0]))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
