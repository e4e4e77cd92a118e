"""Reference tables in chunks of simulation ids, and their merge.

A table made with `Tarnwick --table` depends only on the master seed and the
simulation ids, so chunks of ids made apart and merged in id order give the
table made in one process, byte for byte. The merge refuses chunks whose
comment lines or header differ, rows with the wrong number of cells, ids
missing or given twice.
"""

import os


class TableError(Exception):
    """Chunks that do not make one table."""


def id_ranges(first, simulations, chunks):
    """(first id, count) of each chunk: contiguous, in order, sizes differing by at most one."""
    if simulations < 1:
        raise TableError(f"simulations must be at least 1, found {simulations}")
    if not 1 <= chunks <= simulations:
        raise TableError(f"chunks must be from 1 to the number of simulations ({simulations}), "
                         f"found {chunks}")
    base, extra = divmod(simulations, chunks)
    ranges, start = [], first
    for k in range(chunks):
        count = base + (1 if k < extra else 0)
        ranges.append((start, count))
        start += count
    return ranges


def read_table(path):
    """(comment lines, header line, rows as (id, line)) of a table file, lines with their newline."""
    comments, header, rows = [], None, []
    with open(path, newline="") as f:
        for number, line in enumerate(f, 1):
            if not line.endswith("\n"):
                raise TableError(f"{path}, line {number}: the last line has no line end "
                                 "(a chunk that did not finish?)")
            if header is None and line.startswith("# "):
                comments.append(line)
            elif header is None:
                header = line
            else:
                cells = line.rstrip("\n").split("\t")
                if len(cells) != header.count("\t") + 1:
                    raise TableError(f"{path}, line {number}: {len(cells)} cells for "
                                     f"{header.count(chr(9)) + 1} columns")
                try:
                    rows.append((int(cells[0]), line))
                except ValueError:
                    raise TableError(f"{path}, line {number}: the sim_id '{cells[0]}' is no whole number")
    if header is None or not header.startswith("sim_id\t"):
        raise TableError(f"{path}: no table header (a line beginning with sim_id)")
    return comments, header, rows


def merge_tables(paths, first=None, simulations=None):
    """The merged table's text. With first and simulations the ids must be exactly
    first .. first + simulations - 1; otherwise they must follow each other without gaps."""
    if not paths:
        raise TableError("no chunk to merge")
    top = None
    owner = {}
    for path in paths:
        comments, header, rows = read_table(path)
        if top is None:
            top = (comments, header, paths[0])
        elif (comments, header) != top[:2]:
            mine, theirs = comments + [header], top[0] + [top[1]]
            diff = next((i for i in range(max(len(mine), len(theirs)))
                         if i >= len(mine) or i >= len(theirs) or mine[i] != theirs[i]), 0)
            said = mine[diff].rstrip("\n") if diff < len(mine) else "(nothing)"
            raise TableError(f"{path} does not belong to the table of {top[2]}: its line {diff + 1} "
                             f"is '{said[:120]}'")
        for sim, line in rows:
            if sim in owner:
                raise TableError(f"simulation {sim} is in {owner[sim][0]} and in {path}")
            owner[sim] = (path, line)
    ids = sorted(owner)
    if not ids:
        raise TableError("the chunks hold no row")
    start = first if first is not None else ids[0]
    count = simulations if simulations is not None else ids[-1] - ids[0] + 1
    expected = range(start, start + count)
    missing = [i for i in expected if i not in owner]
    if missing:
        raise TableError(f"{len(missing)} simulations are missing, the first {missing[0]}")
    extra = [i for i in ids if i < start or i >= start + count]
    if extra:
        raise TableError(f"simulation {extra[0]} ({owner[extra[0]][0]}) lies outside {start} .. "
                         f"{start + count - 1}")
    return "".join(top[0]) + top[1] + "".join(owner[i][1] for i in ids)


def write_merged(paths, output, first=None, simulations=None):
    """Writes the merged table whole (to a temporary file renamed at the end)."""
    text = merge_tables(paths, first, simulations)
    folder = os.path.dirname(os.path.abspath(output))
    os.makedirs(folder, exist_ok=True)
    part = output + ".part"
    with open(part, "w", newline="") as f:
        f.write(text)
    os.replace(part, output)
    return text.count("\n")
