"""A replicate's genotypes in the formats of population-genetics programs.

Genepop (.gen): a title line, one locus name per line, then one "Pop" section
per deme that has typed individuals, each individual as "name , " and one
six-digit genotype per locus (two three-digit alleles). Every typed individual
carries both copies at every locus, so no genotype is half missing. Allele
codes: the K-allele model's states 1..K as they are; the stepwise models'
states (repeat counts from the ancestral state 0, possibly negative) plus
STEPWISE_OFFSET, so that state 0 is 500 and no allele is written as 000. A
locus whose codes do not fit 001 to 999 is refused, naming it.

STRUCTURE (.str): a row of locus names, optionally a row of map distances
(-1 before the first locus of each chromosome, then Haldane's distance
-ln(1 - 2r)/2 in Morgans from the recombination rate r to the locus before;
-1 where r >= 0.5, unlinked), then one row per individual: its name, its
population (the deme + 1, as STRUCTURE counts from 1) and, locus by locus,
copy 1 and copy 2 (chromosome copy 0 and 1, so the phase is kept). Allele
states are written as they are; -9 would stand for a missing one.
"""

import math

import numpy as np

from . import file_rules
from .records import TarnwickError, read_run
from .tables import load

STEPWISE_OFFSET = 500
MISSING = -9
# The run's files an export reads, after its base name: never its output.
RUN_FILES = ("_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt", "_run.txt")


def _replicate(tables, allee_set, replicate):
    output = tables["output"]
    here = output[(output["allee_set"] == allee_set) & (output["replicate"] == replicate)]
    if here.empty:
        sets = sorted(set(output["allee_set"]))
        raise TarnwickError(f"there is no replicate {replicate} in Allee set {allee_set} "
                            f"(Allee sets {sets[0]} to {sets[-1]}, replicates 1 to "
                            f"{output['replicate'].max()})" if sets else "the run has no rows")
    g = tables["genotypes"]
    if g.empty:
        raise TarnwickError("the run wrote no genotypes: run it with --genotypes")
    g = g[(g["allee_set"] == allee_set) & (g["replicate"] == replicate)]
    if g.empty:
        raise TarnwickError(f"replicate {replicate} of Allee set {allee_set} has no genotypes "
                            "(no deme could supply its sample)")
    return g.sort_values(["deme", "individual", "chromosome", "locus"])


def _loci(genotypes):
    pairs = genotypes[["chromosome", "locus"]].drop_duplicates().sort_values(["chromosome", "locus"])
    return [(int(c), int(l)) for c, l in pairs.itertuples(index=False)]


def _individuals(genotypes, loci):
    """(deme, individual, [(copy1, copy2) per locus]) in deme and sampling order."""
    out = []
    for (d, i), rows in genotypes.groupby(["deme", "individual"], sort=True):
        by_locus = {(int(c), int(l)): (int(a), int(b))
                    for c, l, a, b in rows[["chromosome", "locus", "copy1", "copy2"]].itertuples(index=False)}
        out.append((int(d), int(i), [by_locus.get(x, (None, None)) for x in loci]))
    return out


def locus_name(chromosome, locus):
    return f"chr{chromosome}_loc{locus}"


def genepop_text(tables, model, allee_set, replicate, title=""):
    g = _replicate(tables, allee_set, replicate)
    loci = _loci(g)
    offset = 0 if model == "k" else STEPWISE_OFFSET
    for x in loci:
        at = g[(g["chromosome"] == x[0]) & (g["locus"] == x[1])]
        low = int(min(at["copy1"].min(), at["copy2"].min()))
        high = int(max(at["copy1"].max(), at["copy2"].max()))
        if low + offset < 1 or high + offset > 999:
            raise TarnwickError(
                f"locus {locus_name(*x)}: allele states {low} to {high} do not fit Genepop's "
                f"three digits (written as state + {offset}, which must lie in 1 to 999); "
                "export it with --format structure")
    lines = [title or f"Tarnwick Allee set {allee_set} replicate {replicate}"]
    lines += [locus_name(*x) for x in loci]
    deme = None
    for d, i, alleles in _individuals(g, loci):
        if d != deme:
            lines.append("Pop")
            deme = d
        codes = " ".join("000000" if a is None else f"{a + offset:03d}{b + offset:03d}"
                         for a, b in alleles)
        lines.append(f"deme{d}_{i} , {codes}")
    return "\n".join(lines) + "\n"


def map_distance(rate):
    return -1 if rate >= 0.5 else -math.log(1 - 2 * rate) / 2


def structure_text(tables, recombination, allee_set, replicate, map_distances=False):
    g = _replicate(tables, allee_set, replicate)
    loci = _loci(g)
    lines = [" ".join(locus_name(*x) for x in loci)]
    if map_distances:
        row = []
        for c, l in loci:
            rates = recombination[c] if c < len(recombination) else []
            row.append("-1" if l == 0 or l - 1 >= len(rates) else f"{map_distance(rates[l - 1]):.6g}")
        lines.append(" ".join(row))
    for d, i, alleles in _individuals(g, loci):
        values = []
        for a, b in alleles:
            values += [MISSING if a is None else a, MISSING if b is None else b]
        lines.append(f"deme{d}_{i} {d + 1} " + " ".join(map(str, values)))
    return "\n".join(lines) + "\n"


def export(base, format, replicate, outfile, allee_set=1, map_distances=False):
    """Writes replicate `replicate` (from 1) of Allee set `allee_set` (from 1) of the run
    `base` as Genepop ("genepop") or STRUCTURE ("structure") to outfile, under the
    program's file rules (file_rules.py): never one of the run's files, replaced whole.
    Raises file_rules.OutputError (with the exit status) when outfile cannot be written."""
    base = str(base)
    run = read_run(base)
    if run.first.model == "j":
        raise TarnwickError(f"{base}: the spectrum model 'j' draws no allele states; there are no "
                            "genotypes to export")
    tables = load(base)
    if format == "genepop":
        text = genepop_text(tables, run.first.model, allee_set, replicate,
                            f"Tarnwick {base} Allee set {allee_set} replicate {replicate}"
                            + ("" if run.first.model == "k" else f" (allele = state + {STEPWISE_OFFSET})"))
    elif format == "structure":
        text = structure_text(tables, run.first.recombination, allee_set, replicate, map_distances)
    else:
        raise TarnwickError(f"unknown format {format!r}: genepop or structure")
    file_rules.write_whole(outfile, text, [("run's file", base + s) for s in RUN_FILES])
    return outfile
