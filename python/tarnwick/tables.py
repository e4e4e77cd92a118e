"""The result files of a run as long pandas tables with explicit column types.

Ids come from the row order of the files: Allee set after Allee set, and in
each set the replicates in order (a merged chunked run: the chunks in order),
so row k of the output file, line k of the founder and demography files and
the k-th genotype line of the analysed replicates belong together.
"""

import re
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd

from . import quick
from .records import TarnwickError, read_lines, read_run

ID_COLUMNS = ["allee_set", "replicate"]
FORWARD_INTEGERS = ("finaldemesize_", "lastzero_", "tau", "numberoftries")


# A value as the program writes it: a decimal number, nan, -nan or inf. Anything else (a
# letter, a comma, 0x1A, 1_000) is a hand edit and is refused rather than guessed at.
NUMBER = r"[-+]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?|-?nan|[-+]?inf"
WHOLE = r"-?[0-9]+"
_NUMBER = re.compile(NUMBER)
_WHOLE = re.compile(WHOLE)


def _numbers(tokens, name, line):
    for t in tokens:
        if not _NUMBER.fullmatch(t):
            raise TarnwickError(f"{name}, line {line}: '{t}' is not a number")
    return np.array(tokens, dtype=object).astype(np.float64)  # nan and -nan both read as NaN


def _wholes(tokens, name, line, what):
    for t in tokens:
        if not _WHOLE.fullmatch(t):
            raise TarnwickError(f"{name}, line {line}: {what} '{t}' is not a whole number")
    return np.array(tokens, dtype=np.int64)


def spectrum_name(letter, i, j):
    """Model j's column names: the file writes m, i and j back to back (m110 may be cell
    (1, 10) or (11, 0)); the tables write m_1_10 and m_11_0."""
    return f"{letter}_{i}_{j}"


def row_columns(part):
    """Names of the values of an analysed row, in row order: the header's, except that
    model j's spectrum names are renamed by spectrum_name."""
    D = part.demes
    forward = part.columns[:2 * D + 5]
    founder = part.columns[len(part.columns) - 2 * D:]
    stats = part.columns[2 * D + 5:len(part.columns) - 2 * D]
    if part.model == "j":
        n0, n1 = (2 * part.sample_sizes[0] + 1), (2 * part.sample_sizes[1] + 1)
        stats = [spectrum_name(letter, i, j) for i in range(n0) for j in range(n1) for letter in "mv"]
    return forward, stats, founder


def _written(part, key):
    """Whether the run wrote a file: a file the record names as written must be there."""
    return bool(part.files[key]["written"])


def _output(base, run, quick_read=None):
    """The output table and which rows were analysed: the quick whole-file reader's (or
    quick_read, the Future of one started already) where it vouches for the file, else
    the plain one (same table, or the message of the line)."""
    name = base + "_output.txt"
    table = quick_read.result() if quick_read is not None else _output_quick(name, run)
    return table if table is not None else _output_plain(name, run)


def _output_layout(part):
    forward, stats, founder = row_columns(part)
    whole = [j for j, c in enumerate(forward) if c.startswith(FORWARD_INTEGERS)]
    return forward, stats, founder, whole


def _id_columns(run):
    """allee_set, replicate (int64) and propagule (float64) of every row in file order: the
    columns of Run.replicate_ids."""
    sets, replicates, propagules = [], [], []
    for a in range(run.allee_sets):
        offset = 0
        for p in run.parts:
            i = np.arange(p.replicates, dtype=np.int64)
            sets.append(np.full(p.replicates, a + 1, np.int64))
            replicates.append(offset + i + 1)
            values = np.asarray(p.propagules, dtype=np.float64)
            propagules.append(values[np.minimum(i, len(values) - 1)])
            offset += p.replicates
    join = lambda parts, dtype: np.concatenate(parts) if parts else np.zeros(0, dtype)
    return join(sets, np.int64), join(replicates, np.int64), join(propagules, np.float64)


def _output_table(ids, forward, columns, whole, values):
    n = len(values)
    ints = set(whole)
    parts = [ids[0][:n], ids[1][:n], ids[2][:n]]
    parts += [values[:, j].astype(np.int64) if j in ints else values[:, j] for j in range(len(columns))]
    # Keyed by position, named after: a header may name two columns alike.
    table = pd.DataFrame(dict(enumerate(parts)))
    table.columns = ID_COLUMNS + ["propagule"] + list(columns)
    return table


def _output_quick(name, run):
    data = quick.raw(name)
    if not data:
        return None
    part = run.first
    at = data.find(b"\n")
    if data[:at].decode("utf-8", "replace").split() != part.columns:
        return None
    forward, stats, founder, whole = _output_layout(part)
    columns = forward + stats + founder
    unsampled = len(forward) + len(stats)
    body = data[at + 1:]
    del data
    ids = _id_columns(run)
    rows = body.count(b"\n")
    if rows > len(ids[0]) or run.finished and rows != len(ids[0]):
        return None
    read = quick.output_rows(body, len(columns), unsampled, whole)
    if read is None:
        return None
    values, counts = read
    analysed = ~np.isnan(values[:, len(forward):]).all(axis=1)
    if (analysed & (counts != len(columns))).any():
        return None
    if whole and len(values) and (np.abs(values[:, whole]) > 2.0 ** 53).any():
        return None  # beyond a double's whole numbers: the plain reader's rounding
    return _output_table(ids, forward, columns, whole, values), analysed


def _output_plain(name, run):
    lines = read_lines(name)
    if not lines:
        raise TarnwickError(f"{name} is empty: the run wrote no header")
    part = run.first
    if lines[0].split() != part.columns:
        raise TarnwickError(f"{name}: its header is not the one the run record describes")
    forward, stats, founder, whole = _output_layout(part)
    columns = forward + stats + founder
    # A replicate without a sample has nan in every column after the forward ones (the
    # founder columns too): told by those values, not by the missing trailing blank. A
    # row that stops after the statistics columns is read the same way.
    unsampled = len(forward) + len(stats)
    rows = lines[1:]
    ids = _id_columns(run)
    if len(rows) > len(ids[0]) or run.finished and len(rows) != len(ids[0]):
        raise TarnwickError(f"{name}: {len(rows)} rows, but the run has {len(ids[0])} replicates")
    values = np.full((len(rows), len(columns)), np.nan)
    analysed = np.zeros(len(rows), dtype=bool)
    for k, row in enumerate(rows):
        tokens = row.split(" ")
        if tokens and tokens[-1] == "":
            tokens.pop()
        if "" in tokens or "\t" in row:
            raise TarnwickError(f"{name}, line {k + 2}: values not separated by one blank each")
        v = _numbers(tokens, name, k + 2)
        analysed[k] = not np.isnan(v[len(forward):]).all()
        if len(tokens) != len(columns) and (analysed[k] or len(tokens) != unsampled):
            raise TarnwickError(f"{name}, line {k + 2}: {len(tokens)} values, expected {len(columns)}")
        for j in whole:
            if not _WHOLE.fullmatch(tokens[j]):
                raise TarnwickError(f"{name}, line {k + 2}: {forward[j]} '{tokens[j]}' is not a whole number")
        values[k, :len(v)] = v
    return _output_table(ids, forward, columns, whole, values), analysed


def _long_lines(name, lines, ids, what, lengths):
    """(allee_set, replicate, position from 0, value) of per-replicate lines of whole numbers;
    lengths[k] is the number of values line k must hold."""
    if len(lines) != len(ids):
        raise TarnwickError(f"{name}: {len(lines)} lines for {len(ids)} replicates")
    sets, reps, positions, values = [], [], [], []
    for k, line in enumerate(lines):
        tokens = line.split()
        if len(tokens) != lengths[k]:
            raise TarnwickError(f"{name}, line {k + 1}: {len(tokens)} values, expected {lengths[k]}")
        v = _wholes(tokens, name, k + 1, what)
        sets.append(np.full(len(v), ids[k][0]))
        reps.append(np.full(len(v), ids[k][1]))
        positions.append(np.arange(len(v)))
        values.append(v)
    join = (lambda a: np.concatenate(a).astype(np.int64)) if lines else (lambda a: np.zeros(0, np.int64))
    return join(sets), join(reps), join(positions), join(values)


def _line_lengths(part, key, taus):
    """Values per line of the founder or demography file: the record's number where the
    run has one; else one per record (demography) or per generation run (founders)."""
    fixed = part.files[key].get("values_per_line")
    if fixed is not None:
        return np.full(len(taus), fixed, dtype=np.int64)
    taus = np.asarray(taus, dtype=np.int64)
    return taus if key == "demography" else taus - 1


def _long_name(base, suffix, run):
    return base + (suffix.replace(".txt", "_all.txt") if run.demography_all else suffix)


def _long_read(base, suffix, run, key, height):
    """The run's founder or demography file read whole (quick.whole_lines, its values in the
    last of `height` rows), or None where it cannot vouch or the run wrote no such file.
    Needs no table, so it can run while the output file is read."""
    if not (run.demography_all or _written(run.first, key)):
        return None
    data = quick.raw(_long_name(base, suffix, run))
    return quick.whole_lines(data, height) if data is not None else None


def _long_block(output, lengths, read):
    """The rows (allee_set, replicate, position from 0, value) of a long file read whole
    (quick.whole_lines), in its int64 block that becomes the table's memory: allee_set in
    row 0, replicate in row 1, the value in the last row; the positions in row 2 when the
    block has 5 rows, else in an array of their own. Returns (block, positions), or None
    where the values per line are not the run's."""
    block, counts = read
    if len(counts) != len(output) or (counts != lengths).any():
        return None
    n = block.shape[1]
    positions = block[2] if len(block) == 5 else np.empty(n, dtype=np.int64)
    sets = output["allee_set"].to_numpy(np.int64)
    replicates = output["replicate"].to_numpy(np.int64)
    if len(counts) and (counts == counts[0]).all():
        # lines of one length: the ids spread over a (lines, length) view, no repeats
        shape = (len(counts), int(counts[0]))
        block[0].reshape(shape)[:] = sets[:, None]
        block[1].reshape(shape)[:] = replicates[:, None]
        positions.reshape(shape)[:] = np.arange(shape[1])
    else:
        block[0] = np.repeat(sets, counts)
        block[1] = np.repeat(replicates, counts)
        positions[:] = np.arange(n)
        positions -= np.repeat(np.cumsum(counts) - counts, counts)
    return block, positions


def _long_quick(name, output, lengths):
    """What _long_lines gives for the file, read whole; None where it cannot vouch."""
    data = quick.raw(name)
    read = quick.whole_lines(data, 4) if data is not None else None
    made = _long_block(output, lengths, read) if read is not None else None
    if made is None:
        return None
    block, positions = made
    return block[0], block[1], positions, block[3]


def _per_deme(base, suffix, run, output, key, what, height, read):
    """The long lines of deme 1's file, or with --demography-all of the file of every
    colonised deme, whose lines hold demes 1 .. D-1 side by side for each generation
    (so D - 1 times the values per line of deme 1's): positions become (generation
    index from 0, deme). Returns the int64 block of _long_block (its row before the
    last holds the deme) and the generation indices; read is _long_read's."""
    colonised = run.first.demes - 1 if run.demography_all else 1
    name = _long_name(base, suffix, run)
    made = None
    if run.demography_all or _written(run.first, key):
        lengths = colonised * _line_lengths(run.first, key, output["tau"])
        made = _long_block(output, lengths, read) if read is not None else None
        if made is None:
            ids = list(zip(output["allee_set"], output["replicate"]))
            lines = _long_lines(name, read_lines(name), ids, what, lengths)
    else:
        lines = _long_lines(name, [], [], what, [])
    if made is None:
        s, r, t, v = lines
        del lines
        block = np.empty((height, len(v)), dtype=np.int64)
        block[0], block[1], block[-1] = s, r, v
        if height == 5:
            block[2] = t
            t = block[2]
        made = block, t
        del s, r, v
    block, t = made
    if colonised == 1:
        block[-2] = 1
    else:
        block[-2] = t % colonised + 1
        t //= colonised
    return block, t


def _long_table(block, columns, extra, at):
    """The DataFrame of the block's rows (named columns), with the column extra inserted at
    position at: one int64 block that pandas keeps as it is (no consolidating copy)."""
    table = pd.DataFrame(block.T, columns=columns, copy=False)
    if extra is not None:
        table.insert(at, *extra)
    return table


def _demography(base, run, output, read):
    block, _ = _per_deme(base, "_Dfile.txt", run, output, "demography", "size", 5, read)
    return _long_table(block, ["allee_set", "replicate", "generation", "deme", "size"], None, 0)


def _founders(base, run, output, read):
    block, t = _per_deme(base, "_founder.txt", run, output, "founder", "founder size", 4, read)
    # The conditioned run writes one founder size and no generations.
    if run.first.conditioned:
        generation = pd.array([pd.NA] * len(t), dtype="Int64")
    else:
        t += 1
        generation = pd.arrays.IntegerArray(t, np.zeros(len(t), dtype=bool))
    return _long_table(block, ["allee_set", "replicate", "deme", "immigrants"],
                       ("generation", generation), 2)


GENOTYPE_COLUMNS = ["allee_set", "replicate", "deme", "individual", "chromosome", "locus",
                    "copy1", "copy2"]


def working_sample_sizes(part, final_sizes):
    """The sample sizes a replicate could take: a deme that ended below its sample size gave
    none (the conditioned run always takes its sample)."""
    if part.conditioned:
        return list(part.sample_sizes)
    return [n if size >= n else 0 for n, size in zip(part.sample_sizes, final_sizes)]


def _genotype_layout(part, sizes):
    """Index arrays that turn one genotype line into the rows of the long table.

    The line holds, chromosome by chromosome and locus by locus, each deme's 2n
    copies in reverse sampling order: its last individual's copy 1 first. Copy
    1 of individual k (from 1) is its chromosome copy 0, the same at every locus."""
    deme, individual, chromosome, locus, first, second = [], [], [], [], [], []
    at = 0
    for c, loci in enumerate(part.loci):
        for l in range(loci):
            for d, n in enumerate(sizes):
                for m in range(n):
                    deme.append(d)
                    individual.append(n - m)
                    chromosome.append(c)
                    locus.append(l)
                    first.append(at + 2 * m + 1)
                    second.append(at + 2 * m)
                at += 2 * n
    order = np.lexsort((locus, chromosome, individual, deme))
    pick = lambda a: np.asarray(a, dtype=np.int64)[order]
    return at, pick(deme), pick(individual), pick(chromosome), pick(locus), pick(first), pick(second)


def _genotypes_quick(name, part, output, rows, finals):
    """What the plain genotype reader gives, from the file read whole; None where it cannot
    vouch. Replicates with the same working sample sizes share one layout; the table is one
    int64 block, filled in place."""
    data = quick.raw(name)
    read = quick.whole_lines(data) if data is not None else None
    del data
    if read is None or len(read[1]) != len(rows):
        return None
    values, counts = read[0][0], read[1]
    del read
    samples = np.asarray(part.sample_sizes, dtype=np.int64)
    if finals.shape[1] != len(samples):
        return None
    # working_sample_sizes of every row at once
    working = (np.broadcast_to(samples, (len(rows), len(samples))) if part.conditioned
               else np.where(finals[rows] >= samples, samples, 0))
    kinds, kind = (np.unique(working, axis=0, return_inverse=True) if len(rows)
                   else (np.zeros((0, len(samples)), np.int64), np.zeros(0, np.int64)))
    kind = kind.ravel()
    layouts = [_genotype_layout(part, tuple(int(n) for n in k)) for k in kinds]
    expected = np.array([layout[0] for layout in layouts], dtype=np.int64)
    if len(rows) and (counts != expected[kind]).any():
        return None
    sizes = np.array([len(layout[1]) for layout in layouts], dtype=np.int64)[kind]
    line_start = np.cumsum(counts) - counts
    out_start = np.cumsum(sizes) - sizes
    block = np.empty((len(GENOTYPE_COLUMNS), int(sizes.sum())), np.int64)
    sets = output["allee_set"].to_numpy(np.int64)[rows]
    replicates = output["replicate"].to_numpy(np.int64)[rows]
    for g, (count, deme, individual, chromosome, locus, first, second) in enumerate(layouts):
        ks = np.flatnonzero(kind == g)
        shape = (len(ks), len(deme))
        # one layout: its rows are the table's, in order, filled through (lines, rows) views
        at = None if len(layouts) == 1 else (out_start[ks][:, None] + np.arange(len(deme))).ravel()
        columns = (lambda: sets[ks][:, None], lambda: replicates[ks][:, None], lambda: deme,
                   lambda: individual, lambda: chromosome, lambda: locus,
                   lambda: values[line_start[ks][:, None] + first],
                   lambda: values[line_start[ks][:, None] + second])
        for i, column in enumerate(columns):
            if at is None:
                block[i].reshape(shape)[:] = column()
            else:
                block[i][at] = np.broadcast_to(column(), shape).ravel()
    return pd.DataFrame(block.T, columns=GENOTYPE_COLUMNS, copy=False)


def _genotypes(base, run, output, analysed):
    name = base + "_Gfile.txt"
    part = run.first
    empty = pd.DataFrame({c: np.zeros(0, np.int64) for c in GENOTYPE_COLUMNS})
    if not _written(part, "genotypes"):
        return empty
    lines = read_lines(name)
    rows = np.flatnonzero(analysed)
    if len(lines) != len(rows):
        raise TarnwickError(f"{name}: {len(lines)} lines for {len(rows)} replicates with a sample")
    if part.model == "j":
        return empty  # the spectrum model draws no allele states: its lines are empty
    D = part.demes
    finals = output[[f"finaldemesize_{d}" for d in range(D)]].to_numpy()
    quick_table = _genotypes_quick(name, part, output, rows, finals)
    if quick_table is not None:
        return quick_table
    layouts, pieces = {}, []
    for k, row in enumerate(rows):
        sizes = tuple(working_sample_sizes(part, finals[row]))
        if sizes not in layouts:
            layouts[sizes] = _genotype_layout(part, sizes)
        count, deme, individual, chromosome, locus, first, second = layouts[sizes]
        tokens = lines[k].split()
        if len(tokens) != count:
            raise TarnwickError(
                f"{name}, line {k + 1}: {len(tokens)} allele states, expected {count} (samples "
                f"{' '.join(map(str, sizes))} per deme over {sum(part.loci)} loci)")
        states = _wholes(tokens, name, k + 1, "allele state")
        n = len(deme)
        pieces.append(pd.DataFrame({
            "allee_set": np.full(n, output["allee_set"].iat[row], np.int64),
            "replicate": np.full(n, output["replicate"].iat[row], np.int64),
            "deme": deme, "individual": individual, "chromosome": chromosome, "locus": locus,
            "copy1": states[first], "copy2": states[second]}))
    return pd.concat(pieces, ignore_index=True) if pieces else empty


def load(base, allow_stopped=False):
    """The tables of the run whose result files are named base + "_output.txt" and so on.

    Returns {"output", "demography", "founders", "genotypes"}: DataFrames, the last
    three in long form; a file the run did not write gives an empty table with the
    same columns. demography and founders follow deme 1, or every colonised deme
    (column deme) when the run had --demography-all. Raises TarnwickError naming
    the file and line of a problem. A run whose record does not say it finished
    (exit status 0) is refused unless allow_stopped, which loads the replicates it
    wrote."""
    base = str(base)
    for suffix in ("_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt", "_run.txt"):
        if base.endswith(suffix):
            base = base[:-len(suffix)]
    with quick.plain_pages():
        return _load(base, allow_stopped)


def _load(base, allow_stopped):
    run = read_run(base, allow_stopped)
    # The output file is parsed in a second thread (pandas' parser lets the interpreter go)
    # while this one reads the founder and demography files; the tables are then made, and
    # a fault reported, in the order of the files.
    with ThreadPoolExecutor(max_workers=1) as pool:
        quick_read = pool.submit(_output_quick, base + "_output.txt", run)
        reads = [_long_read(base, "_Dfile.txt", run, "demography", 5),
                 _long_read(base, "_founder.txt", run, "founder", 4)]
        output, analysed = _output(base, run, quick_read)
    # each file's values let go as soon as its table holds them
    return {
        "output": output,
        "demography": _demography(base, run, output, reads.pop(0)),
        "founders": _founders(base, run, output, reads.pop(0)),
        "genotypes": _genotypes(base, run, output, analysed),
    }
