"""Reference tables in chunks of simulation ids, and their merge.

A table made with `Tarnwick --table` depends only on the master seed and the
simulation ids, so chunks of ids made apart and merged in id order give the
table made in one process, byte for byte. The merge refuses chunks whose
comment lines or header differ, rows with the wrong number of cells, ids
missing or given twice, and (unless told to take them as they are) chunks
without a complete end line.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python",
                                "tarnwick"))
import file_rules  # noqa: E402

END_LINE = re.compile(r"# end: (\d+) rows?, (complete|stopped at simulation \d+: .*)\n\Z")


def end_line_complete(rows):
    """A table's last line when it ran to its end (as the program writes it)."""
    return f"# end: {rows} {'row' if rows == 1 else 'rows'}, complete\n"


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


def read_table(path, allow_incomplete=False):
    """(comment lines, header line, rows as (id, line), whether it ended complete) of a table
    file, lines with their newline. A table without its complete end line is refused unless
    allow_incomplete."""
    comments, header, rows, end = [], None, [], None
    with open(path, newline="") as f:
        for number, line in enumerate(f, 1):
            if not line.endswith("\n"):
                if allow_incomplete:
                    break  # a row cut short by a kill
                raise TableError(f"{path}, line {number}: the last line has no line end "
                                 "(a chunk that did not finish?)")
            if end is not None:
                raise TableError(f"{path}, line {number}: a line after the end line")
            if header is not None and line.startswith("# end: "):
                m = END_LINE.match(line)
                if not m or int(m.group(1)) != len(rows):
                    raise TableError(f"{path}, line {number}: the end line does not count the "
                                     f"{len(rows)} rows above it")
                end = m.group(2)
            elif header is None and line.startswith("# "):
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
    complete = end == "complete"
    if not complete and not allow_incomplete:
        said = f"it says '# end: ... {end}'" if end else "it has no end line"
        raise TableError(f"{path} is not a complete table ({said}); resume it with "
                         "Tarnwick --table ... --resume, or merge it as it is with "
                         "--allow-incomplete")
    return comments, header, rows, complete


def merge_tables(paths, first=None, simulations=None, allow_incomplete=False):
    """The merged table's text, ending with its end line. With first and simulations the ids
    must be exactly first .. first + simulations - 1; otherwise they must follow each other
    without gaps. Incomplete chunks are refused unless allow_incomplete; a merge of them
    without an explicit range is marked stopped, since rows may be missing at its end."""
    if not paths:
        raise TableError("no chunk to merge")
    top = None
    owner = {}
    all_complete = True
    for path in paths:
        comments, header, rows, complete = read_table(path, allow_incomplete)
        all_complete = all_complete and complete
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
    if all_complete or simulations is not None:
        end = end_line_complete(len(ids))
    else:
        end = (f"# end: {len(ids)} {'row' if len(ids) == 1 else 'rows'}, stopped at simulation "
               f"{ids[-1] + 1}: merged from incomplete chunks\n")
    return "".join(top[0]) + top[1] + "".join(owner[i][1] for i in ids) + end


def write_merged(paths, output, first=None, simulations=None, allow_incomplete=False):
    """Writes the merged table whole under the program's file rules (file_rules.write_whole:
    a chunk is never the output, one writer, a temporary name renamed at the end)."""
    file_rules.refuse_inputs("table file", output, [("chunk", p) for p in paths])
    text = merge_tables(paths, first, simulations, allow_incomplete)
    folder = os.path.dirname(os.path.abspath(output))
    os.makedirs(folder, exist_ok=True)
    file_rules.write_whole(output, text, [("chunk", p) for p in paths], "table file")
    return text.count("\n")
