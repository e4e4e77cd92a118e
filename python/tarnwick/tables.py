"""The result files of a run as long pandas tables with explicit column types.

Ids come from the row order of the files: Allee set after Allee set, and in
each set the replicates in order (a merged chunked run: the chunks in order),
so row k of the output file, line k of the founder and demography files and
the k-th genotype line of the analysed replicates belong together.
"""

import numpy as np
import pandas as pd

from .records import TarnwickError, read_run

ID_COLUMNS = ["allele_set", "replicate"]
FORWARD_INTEGERS = ("finaldemesize_", "lastzero_", "tau", "numberoftries")


def _lines(name, required=True):
    try:
        with open(name, newline="") as f:
            text = f.read()
    except OSError as e:
        if not required:
            return []
        raise TarnwickError(f"cannot read {name}: {e.strerror}") from None
    if text and not text.endswith("\n"):
        raise TarnwickError(f"{name} ends in the middle of a line: the run did not finish")
    return text.split("\n")[:-1] if text else []


def _numbers(tokens, name, line):
    try:
        return np.array(tokens, dtype=object).astype(np.float64)  # nan and -nan both read as NaN
    except ValueError as e:
        raise TarnwickError(f"{name}, line {line}: not a number ({e})") from None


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


def _output(base, run):
    name = base + "_output.txt"
    lines = _lines(name)
    if not lines:
        raise TarnwickError(f"{name} is empty: the run wrote no header")
    part = run.first
    if lines[0].split() != part.columns:
        raise TarnwickError(f"{name}: its header is not the one the run record describes")
    forward, stats, founder = row_columns(part)
    columns = forward + stats + founder
    rows = lines[1:]
    ids = run.replicate_ids()
    if len(rows) > len(ids):
        raise TarnwickError(f"{name}: {len(rows)} rows, but the run has {len(ids)} replicates")
    values = np.full((len(rows), len(columns)), np.nan)
    analysed = np.zeros(len(rows), dtype=bool)
    for k, row in enumerate(rows):
        tokens = row.split()
        # Every value is followed by a blank, except in the row of a replicate without a
        # sample, which ends on its last nan: nan in every column after the forward run.
        analysed[k] = row.endswith(" ")
        if analysed[k] and len(tokens) != len(columns) or len(tokens) < len(forward) \
                or len(tokens) > len(columns):
            raise TarnwickError(f"{name}, line {k + 2}: {len(tokens)} values, expected {len(columns)}")
        used = tokens if analysed[k] else tokens[:len(forward)]
        values[k, :len(used)] = _numbers(used, name, k + 2)
    table = pd.DataFrame(values, columns=columns)
    for c in forward:
        if c.startswith(FORWARD_INTEGERS):
            table[c] = table[c].astype("int64")
    set_ids = pd.DataFrame(ids[:len(rows)], columns=ID_COLUMNS + ["propagule"])
    table = pd.concat([set_ids.astype({"allele_set": "int64", "replicate": "int64",
                                       "propagule": "float64"}), table], axis=1)
    return table, analysed


def _long_lines(name, lines, ids, what):
    """(allele_set, replicate, position from 0, value) of per-replicate lines of integers."""
    if lines and len(lines) != len(ids):
        raise TarnwickError(f"{name}: {len(lines)} lines for {len(ids)} replicates")
    sets, reps, positions, values = [], [], [], []
    for k, line in enumerate(lines):
        v = _numbers(line.split(), name, k + 1)
        if np.isnan(v).any():
            raise TarnwickError(f"{name}, line {k + 1}: a missing {what}")
        sets.append(np.full(len(v), ids[k][0]))
        reps.append(np.full(len(v), ids[k][1]))
        positions.append(np.arange(len(v)))
        values.append(v)
    join = (lambda a: np.concatenate(a).astype(np.int64)) if lines else (lambda a: np.zeros(0, np.int64))
    return join(sets), join(reps), join(positions), join(values)


def _per_deme(name, lines, ids, what, colonised):
    """_long_lines of a file of --demography-all, whose lines hold the values of the
    colonised demes 1 .. D-1 side by side for each generation: positions become
    (generation index from 0, deme)."""
    for k, line in enumerate(lines):
        if len(line.split()) % colonised:
            raise TarnwickError(f"{name}, line {k + 1}: {len(line.split())} values, not a "
                                f"multiple of the {colonised} colonised demes")
    s, r, t, v = _long_lines(name, lines, ids, what)
    return s, r, t // colonised, t % colonised + 1, v


def _demography(base, ids, run):
    if run.demography_all:
        name = base + "_Dfile_all.txt"
        s, r, t, d, v = _per_deme(name, _lines(name), ids, "size", run.first.demes - 1)
    else:
        name = base + "_Dfile.txt"
        s, r, t, v = _long_lines(name, _lines(name, required=False), ids, "size")
        d = np.ones(len(v), np.int64)
    return pd.DataFrame({"allele_set": s, "replicate": r, "generation": t, "deme": d, "size": v})


def _founders(base, ids, run):
    if run.demography_all:
        name = base + "_founder_all.txt"
        s, r, t, d, v = _per_deme(name, _lines(name), ids, "founder size", run.first.demes - 1)
    else:
        name = base + "_founder.txt"
        s, r, t, v = _long_lines(name, _lines(name, required=False), ids, "founder size")
        d = np.ones(len(v), np.int64)
    # The conditioned run writes one founder size and no generations.
    generation = pd.array([pd.NA] * len(v) if run.first.conditioned else t + 1, dtype="Int64")
    return pd.DataFrame({"allele_set": s, "replicate": r, "generation": generation, "deme": d,
                         "immigrants": v})


GENOTYPE_COLUMNS = ["allele_set", "replicate", "deme", "individual", "chromosome", "locus",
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


def _genotypes(base, run, output, analysed):
    name = base + "_Gfile.txt"
    lines = _lines(name, required=False)
    part = run.first
    empty = pd.DataFrame({c: np.zeros(0, np.int64) for c in GENOTYPE_COLUMNS})
    if not lines:
        return empty
    rows = np.flatnonzero(analysed)
    if len(lines) != len(rows):
        raise TarnwickError(f"{name}: {len(lines)} lines for {len(rows)} replicates with a sample")
    if part.model == "j":
        return empty  # the spectrum model draws no allele states: its lines are empty
    D = part.demes
    finals = output[[f"finaldemesize_{d}" for d in range(D)]].to_numpy()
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
        try:
            states = np.array(tokens, dtype=np.int64)
        except ValueError:
            raise TarnwickError(f"{name}, line {k + 1}: an allele state that is not a whole number") from None
        n = len(deme)
        pieces.append(pd.DataFrame({
            "allele_set": np.full(n, output["allele_set"].iat[row], np.int64),
            "replicate": np.full(n, output["replicate"].iat[row], np.int64),
            "deme": deme, "individual": individual, "chromosome": chromosome, "locus": locus,
            "copy1": states[first], "copy2": states[second]}))
    return pd.concat(pieces, ignore_index=True) if pieces else empty


def load(base):
    """The tables of the run whose result files are named base + "_output.txt" and so on.

    Returns {"output", "demography", "founders", "genotypes"}: DataFrames, the last
    three in long form; a file that stayed empty gives an empty table with the
    same columns. demography and founders follow deme 1, or every colonised deme
    (column deme) when the run had --demography-all. Raises TarnwickError naming
    the file and line of a problem."""
    base = str(base)
    for suffix in ("_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt", "_run.txt"):
        if base.endswith(suffix):
            base = base[:-len(suffix)]
    run = read_run(base)
    output, analysed = _output(base, run)
    ids = list(zip(output["allele_set"], output["replicate"]))
    return {
        "output": output,
        "demography": _demography(base, ids, run),
        "founders": _founders(base, ids, run),
        "genotypes": _genotypes(base, run, output, analysed),
    }
