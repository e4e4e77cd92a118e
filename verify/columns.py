#!/usr/bin/python3
"""Recomputes the columns of the output file from the genotype, demography and
parameter files of small runs, with the formulas of docs/model.md written
out here independently of the program, and checks that every value agrees
with the printed one to the last printed digit (six significant digits).

    /usr/bin/python3 verify/columns.py --tarnwick build/Tarnwick

Each run is made three times: with --allstats --pwfst --genotypes (every
column), with --genotypes alone (the default columns; the genotype file does
not change the output file) and with --pwfst --genotypes (the pairwise values
without names in the header, read by position). Exit status 0 when every value agrees, 1
otherwise (each disagreement is listed), 2 when a run fails."""

import argparse
import math
import os
import re
import sys
import tempfile
from fractions import Fraction
from typing import Dict, List, Sequence, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from tarnwick_files import RunFailed, Scenario, run_scenario  # noqa: E402

QUIET = "nan"        # the quiet NaN constant
DIVISION = "-nan"    # the result of 0.0/0.0


# ------------------------------------------------------------ one histogram

def het(states: Sequence[int]):
    """Gene diversity: 1 - sum n_i (n_i - 1) / (n (n - 1)); 0 for one copy."""
    n = len(states)
    if n == 0:
        return QUIET
    if n == 1:
        return 0.0
    counts = [states.count(v) for v in set(states)]
    return float(1 - Fraction(sum(c * (c - 1) for c in counts), n * (n - 1)))


def central(states: Sequence[int], k: int) -> Fraction:
    """sum (v - mean)^k, exactly."""
    m = Fraction(sum(states), len(states))
    return sum((v - m) ** k for v in states)


def variance(states):
    """Sample variance S2 / (n - 1)."""
    n = len(states)
    if n <= 1:
        return QUIET
    return float(central(states, 2) / (n - 1))


def skewness(states):
    """Adjusted skewness G1 = sqrt(n (n-1)) / (n-2) m3 / m2^(3/2), m_k = S_k / n;
    0 when all copies carry one state."""
    n = len(states)
    if n <= 2:
        return QUIET
    m2 = central(states, 2) / n
    if m2 == 0:
        return 0.0
    m3 = central(states, 3) / n
    return math.sqrt(n * (n - 1)) / (n - 2) * float(m3) / float(m2) ** 1.5


def kurtosis(states):
    """Unbiased fourth central moment:
    (n^2 - 2n + 3) / ((n-1)(n-2)(n-3)) S4 - (6n - 9) / (n (n-1)(n-2)(n-3)) S2^2."""
    n = len(states)
    if n <= 3:
        return QUIET
    S2, S4 = central(states, 2), central(states, 4)
    return float(Fraction(n * n - 2 * n + 3, (n - 1) * (n - 2) * (n - 3)) * S4
                 - Fraction(6 * n - 9, n * (n - 1) * (n - 2) * (n - 3)) * S2 * S2)


def numalleles(states):
    return float(len(set(states))) if states else QUIET


# ------------------------------------------------------- one locus, all demes

def pair_weight(a: int) -> Fraction:
    return Fraction(a * (a - 1), 2)


def fst(demes: Sequence[Sequence[int]], sizes: Sequence[int]):
    """(H_T - H_S) / H_T over the demes with at least two sampled copies (2 n_d
    from the sample sizes): H_T of the pooled copies, H_S the mean of the
    demes' diversities weighted by their pairs of copies."""
    used = [d for d in range(len(demes)) if 2 * sizes[d] >= 2]
    pooled = [v for d in used for v in demes[d]]
    if not pooled:
        return QUIET
    HT = exact_het(pooled)
    if not HT > 0:
        return QUIET
    HS = (sum(exact_het(demes[d]) * pair_weight(2 * sizes[d]) for d in used)
          / sum(pair_weight(2 * sizes[d]) for d in used))
    return float((HT - HS) / HT)


def exact_het(states) -> Fraction:
    n = len(states)
    if n <= 1:
        return Fraction(0)
    counts = [states.count(v) for v in set(states)]
    return 1 - Fraction(sum(c * (c - 1) for c in counts), n * (n - 1))


def pairwise(demes, sizes, i, j):
    """FST of demes i and j alone, weighted by their own sample sizes."""
    a, b = 2 * sizes[i], 2 * sizes[j]
    if a <= 0 or b <= 0:
        return QUIET
    HT = exact_het(list(demes[i]) + list(demes[j]))
    if not HT > 0:
        return QUIET
    HS = ((exact_het(demes[i]) * pair_weight(a) + exact_het(demes[j]) * pair_weight(b))
          / (pair_weight(a) + pair_weight(b)))
    return float((HT - HS) / HT)


def pooled_moment(demes, f):
    return f([v for d in demes for v in d])


# ------------------------------------------------------------- summaries

def isnan(x) -> bool:
    return isinstance(x, str)


def mean_skip(values):
    """Mean of the defined values; 0/0 when none is."""
    vals = [v for v in values if not isnan(v)]
    if not vals:
        return DIVISION
    return sum(vals) / len(vals)


def row_variance(row):
    vals = [v for v in row if not isnan(v)]
    if not row or len(vals) <= 1:
        return QUIET
    m = sum(vals) / len(vals)
    return sum((v - m) ** 2 for v in vals) / (len(vals) - 1)


def row_skewness(row):
    vals = [v for v in row if not isnan(v)]
    k = len(vals)
    if not row or k <= 2:
        return QUIET
    if all(v == vals[0] for v in vals):
        return DIVISION
    m = sum(vals) / k
    m2 = sum((v - m) ** 2 for v in vals) / k
    m3 = sum((v - m) ** 3 for v in vals) / k
    return math.sqrt(k * (k - 1)) / (k - 2) * m3 / m2 ** 1.5


def zero_if_nan(x):
    return 0.0 if isnan(x) else x


def chromosome_summary(per_locus, matrices, haplotypes):
    """The sixteen values of one chromosome: means over loci of the four
    per-locus values; for the per-deme matrices [locus][deme] the mean, the
    variance across demes averaged over loci, across loci averaged over demes
    and the skewness across demes; the mean haplotype count per deme."""
    na, H = matrices["num_alleles"], matrices["H"]
    T = lambda m: [list(col) for col in zip(*m)]  # noqa: E731
    out = [zero_if_nan(mean_skip(per_locus[k])) for k in ("FST", "Vartotal", "skewtotal",
                                                           "kurttotal")]
    out += [mean_skip([mean_skip(r) for r in na]),
            zero_if_nan(mean_skip([row_variance(r) for r in na])),
            zero_if_nan(mean_skip([row_variance(r) for r in T(na)])),
            zero_if_nan(mean_skip([row_skewness(r) for r in na])),
            zero_if_nan(mean_skip([mean_skip(r) for r in H])),
            zero_if_nan(mean_skip([row_variance(r) for r in H])),
            zero_if_nan(mean_skip([row_variance(r) for r in T(H)])),
            zero_if_nan(mean_skip([row_skewness(r) for r in H]))]
    out += [zero_if_nan(mean_skip([mean_skip(r) for r in matrices[k]]))
            for k in ("Var", "skew", "kurt")]
    out.append(mean_skip(haplotypes[:-1]))
    return out


def haplotype_counts(table):
    """Distinct multi-locus haplotypes per deme, then over all demes."""
    D = len(table[0])
    seen, out = set(), []
    for d in range(D):
        copies = list(zip(*(table[l][d] for l in range(len(table)))))
        if not copies:
            out.append(QUIET)
            continue
        out.append(float(len(set(copies))))
        seen |= set(copies)
    out.append(float(len(seen)) if seen else QUIET)
    return out


STEMS = ["FST", "Vartotal", "skewtotal", "kurttotal", "num_alleles", "num_alleles_vardeme",
         "num_alleles_varloci", "num_alleles_skew", "Het", "Het_vardeme", "Het_varloci",
         "Het_skew", "Var", "skew", "kurt", "numhap"]


# ---------------------------------------------------------------- a replicate

def expected_row(scen: Scenario, finalsizes: List[int], dfile: List[int],
                 genotypes: List[int]) -> Dict[str, object]:
    """Every column that follows from the files, by name."""
    D, M = len(scen.capacities), len(scen.loci)
    K = scen.capacities
    n = [scen.samplesizes[d] if finalsizes[d] >= scen.samplesizes[d] else 0 for d in range(D)]
    exp: Dict[str, object] = {}
    # the other demes' final sizes are read from the row itself (they feed
    # finaldensity and the working sample sizes); deme 1's is in the Dfile
    exp["finaldemesize_1"] = float(dfile[-1])
    exp["tau"] = float(len(dfile))
    exp["lastzero_1"] = float(max((t for t, s in enumerate(dfile) if s == 0), default=0))
    exp["finaldensity"] = sum(finalsizes[d] / K[d] for d in range(1, D)) / (D - 1)
    exp["prop_occupied"] = sum(1 for d in range(1, D) if finalsizes[d] != 0) / (D - 1)
    pibd = 0.0
    if scen.targetstate >= 1 and scen.conditionfile:
        for N in dfile[1:]:
            if N >= scen.targetstate:
                break
            pibd = 1.0 / N + pibd * (1.0 - 1.0 / N)
    exp["PIBD"] = pibd
    if max(n) == 0:
        return exp
    pos = 0
    for c in range(M):
        L = scen.loci[c]
        table = []
        for l in range(L):
            demes = []
            for d in range(D):
                demes.append(genotypes[pos:pos + 2 * n[d]])
                pos += 2 * n[d]
            table.append(demes)
        per_locus = {k: [] for k in ("FST", "Vartotal", "skewtotal", "kurttotal")}
        matrices = {k: [] for k in ("num_alleles", "H", "Var", "skew", "kurt")}
        for l, demes in enumerate(table):
            pre = f"chr{c}_loc{l}"
            vals = {"FST": fst(demes, n), "Vartotal": pooled_moment(demes, variance),
                    "skewtotal": pooled_moment(demes, skewness),
                    "kurttotal": pooled_moment(demes, kurtosis)}
            for k, v in vals.items():
                exp[f"{pre}_{k}"] = v
                per_locus[k].append(v)
            for i in range(1, D):
                for j in range(i):
                    exp[f"{pre}_pairwiseFST{i}_{j}"] = pairwise(demes, n, i, j)
            for k, f in (("num_alleles", numalleles), ("H", het), ("Var", variance),
                         ("skew", skewness), ("kurt", kurtosis)):
                row = [f(demes[d]) for d in range(D)]
                matrices[k].append(row)
                for d in range(D):
                    exp[f"{pre}_{k}_{d}"] = row[d]
        hap = haplotype_counts(table)
        for d in range(D):
            exp[f"chr{c}_numhap_{d}"] = hap[d]
        exp[f"chr{c}_numhaptotal"] = hap[D]
        for stem, v in zip(STEMS, chromosome_summary(per_locus, matrices, hap)):
            exp[stem if M == 1 else f"{stem}_{c}"] = v
    assert pos == len(genotypes), "genotype line longer than the sample"
    # Lineages of deme 0 never migrate when no deme sends to deme 0, so every
    # locus counts as certain identity for it.
    if all(scen.migration[i][0] == 0 for i in range(D)):
        exp["P_samefounder_0"] = exp["P_samefoundevent_0"] = 1.0
    return exp


def printed(x) -> str:
    """A value as the result files write it (%g, six significant digits)."""
    if isinstance(x, str):
        return x
    return "%g" % x


# ----------------------------------------------------------------- the runs

def scenarios() -> List[Tuple[Scenario, object]]:
    three = [[0.0, 0.5, 0.5], [0.0, 0.0, 0.1], [0.0, 0.1, 0.0]]
    return [
        # three demes, unequal samples, two chromosomes, multi-step mutations
        (Scenario(name="three_demes", seed=11, replicates=6, capacities=(200, 40, 30),
                  growthrate=0.4, alleesets=((0.05, 0.2, 0.05),), migration=three,
                  propagules=(8.0,), generations=15, samplesizes=(4, 2, 3), loci=(3, 2),
                  recombination=(0.1, 0.5), mutationmodel="s", mutation=(0.02, 0.3, 0.5),
                  offspringmodel="g", retry=2), None),
        # K-allele model; deme 1 with two copies (no skewness or kurtosis)
        (Scenario(name="kallele", seed=12, replicates=6, capacities=(100, 30),
                  growthrate=0.8, migration=((0, 0.3), (0, 0)), propagules=(0.05,),
                  generations=12, samplesizes=(3, 1), loci=(2,), recombination=(0.2,),
                  mutationmodel="k", mutationmatrix=[[0, 0.01, 0.01], [0.02, 0, 0.01],
                                                     [0.005, 0.005, 0]],
                  mutation=(0.0, 0.0, 0.5), offspringmodel="x"), None),
        # a deme too small for its sample (working size 0), rare mutations
        # (monomorphic loci: FST undefined), four demes
        (Scenario(name="unsampled", seed=13, replicates=5, capacities=(150, 40, 6, 30),
                  growthrate=0.6, migration=((0, 0.5, 0.5, 0.5), (0, 0, 0, 0), (0, 0, 0, 0),
                                             (0, 0, 0, 0)),
                  propagules=(5.0,), generations=10, samplesizes=(3, 3, 10, 2), loci=(4,),
                  recombination=(0.0,), mutationmodel="a", mutation=(0.004, 0.5, 0.5),
                  offspringmodel="f", retry=2), None),
        # replicates in which no deme can give its sample: the missing-values row
        (Scenario(name="nosample", seed=14, replicates=6, capacities=(100, 20),
                  growthrate=0.3, migration=((0, 0.2), (0, 0)), propagules=(2.0,),
                  generations=3, samplesizes=(0, 5), loci=(1,), offspringmodel="p",
                  retry=0), None),
        # the conditioned run: PIBD from the chain of deme 1's sizes
        (Scenario(name="conditioned", seed=15, replicates=8, capacities=(100, 6),
                  migration=((0, 0.5), (0, 0)), propagules=(2.0,), generations=5,
                  samplesizes=(2, 2), loci=(2,), recombination=(0.05,), targetstate=6,
                  offspringmodel="p", mutation=(0.01, 0.1, 0.5), retry=0),
         [[0.2, 0.5, 0.2, 0.05, 0.03, 0.02], [0.1, 0.3, 0.4, 0.1, 0.05, 0.05],
          [0.05, 0.15, 0.3, 0.3, 0.1, 0.1], [0.05, 0.05, 0.1, 0.4, 0.2, 0.2],
          [0.0, 0.05, 0.05, 0.1, 0.4, 0.4], [0, 0, 0, 0, 0, 1]]),
    ]


def int_lines(path: str) -> List[List[int]]:
    with open(path) as f:
        text = f.read()
    assert text.endswith("\n") or text == "", path
    return [[int(t) for t in line.split()] for line in text.split("\n")[:-1]]


def stem(name: str) -> str:
    """The statistic a column holds: its name without chromosome, locus and
    deme numbers (chr0_loc1_H_2 -> H, Het_vardeme_1 -> Het_vardeme)."""
    name = re.sub(r"^chr\d+_(loc\d+_)?", "", name)
    name = re.sub(r"(pairwiseFST)\d+_\d+$", r"\1", name)
    return re.sub(r"_\d+$", "", name)


COVERED: Dict[str, List[int]] = {}   # stem -> [defined values, undefined values] checked


SWITCHES = (("--allstats", "--pwfst", "--genotypes"), ("--genotypes",), ("--pwfst", "--genotypes"))


def agrees(token: str, value) -> str:
    """'same', 'zero' (an exact 0 that the program's sums leave as rounding
    noise of about 1e-16: the same value) or 'differs'."""
    if token == printed(value):
        return "same"
    if value == 0.0 and not isnan(value) and abs(float(token)) < 1e-12:
        return "zero"
    return "differs"


def pwfst_only_layout(scen: Scenario):
    """Column names, in row order after PIBD, of a run with --pwfst but without
    --allstats: the header names none of the pairwise values, which stand after
    each locus's place all the same."""
    D, M = len(scen.capacities), len(scen.loci)
    names = []
    for c in range(M):
        for l in range(scen.loci[c]):
            names += [f"chr{c}_loc{l}_pairwiseFST{i}_{j}" for i in range(1, D) for j in range(i)]
        names += [s if M == 1 else f"{s}_{c}" for s in STEMS]
    for d in range(D):
        names += [f"P_samefounder_{d}", f"P_samefoundevent_{d}"]
    return names


def check_run(binary: str, scen: Scenario, cond, folder: str, options):
    run_scenario(binary, scen, folder, cond, options=options)
    base = os.path.join(folder, scen.name)
    with open(base + "_output.txt") as f:
        lines = f.read().split("\n")
    assert lines[-1] == "", "output file ends with a newline"
    header, rows = lines[0].split(" "), lines[1:-1]
    assert header[-1] == "", "every name is followed by a blank"
    header = header[:-1]
    dfile, gfile = int_lines(base + "_Dfile.txt"), int_lines(base + "_Gfile.txt")
    D = len(scen.capacities)
    nstat = len(header) - (4 * D + 5) + 2 * D    # after PIBD, founder columns included
    checked, problems, g, zeros = 0, [], 0, 0
    for r, row in enumerate(rows):
        tokens = row.split(" ")
        final = [int(t) for t in tokens[:D]]
        n = [scen.samplesizes[d] if final[d] >= scen.samplesizes[d] else 0 for d in range(D)]
        exp = expected_row(scen, final, dfile[r], [] if max(n) == 0 else gfile[g])
        if max(n) == 0:
            # the missing-values row: nan in every column after PIBD, the last
            # one without a blank
            want = [QUIET] * nstat
            got = tokens[2 * D + 5:]
            if got != want:
                problems.append(f"{scen.name} replicate {r + 1}: missing-values row {got[-3:]}")
            checked += len(want)
        else:
            g += 1
            if tokens[-1] != "":
                problems.append(f"{scen.name} replicate {r + 1}: row does not end in a blank")
            tokens = tokens[:-1]
            if "--pwfst" in options and "--allstats" not in options:
                layout = pwfst_only_layout(scen)
                got = tokens[2 * D + 5:]
                if len(got) != len(layout):
                    problems.append(f"{scen.name} replicate {r + 1}: {len(got)} values after "
                                    f"PIBD, {len(layout)} expected with --pwfst alone")
                    continue
                for name, token in zip(layout, got):
                    if name not in exp:
                        continue
                    verdict = agrees(token, exp[name])
                    COVERED.setdefault(stem(name), [0, 0])[isnan(exp[name])] += 1
                    checked += 1
                    zeros += verdict == "zero"
                    if verdict == "differs":
                        problems.append(f"{scen.name} replicate {r + 1}, {name} (--pwfst "
                                        f"alone): printed {token}, recomputed {printed(exp[name])}")
                continue
            if len(tokens) != len(header):
                problems.append(f"{scen.name} replicate {r + 1}: {len(tokens)} values for "
                                f"{len(header)} names")
                continue
        for name, value in exp.items():
            if name not in header:      # a per-locus column of the other switches
                continue
            k = header.index(name)
            COVERED.setdefault(stem(name), [0, 0])[isnan(value)] += 1
            verdict = agrees(tokens[k], value)
            zeros += verdict == "zero"
            if verdict == "differs":
                problems.append(f"{scen.name} replicate {r + 1}, {name}: printed {tokens[k]}, "
                                f"recomputed {printed(value)} ({value!r})")
            checked += 1
    if g != len(gfile):
        problems.append(f"{scen.name}: {len(gfile)} genotype lines for {g} analysed replicates")
    return checked, zeros, problems


# ------------------------------------------------- model j, from the trees

SPECTRUM = Scenario(name="spectrum", seed=16, replicates=3, capacities=(300, 40), growthrate=1.0,
                    migration=((0, 0.2), (0, 0)), propagules=(4.0,), generations=20,
                    samplesizes=(2, 1), loci=(2, 2), recombination=(0.1, 0.3),
                    mutationmodel="j", jsfs_mu=0.003, offspringmodel="g", retry=1)


def trees_of_replicates(trace: str):
    """Per replicate, per locus over all chromosomes, the (branch length,
    copies of deme 0, copies of deme 1) of every node, from the trace of
    --verbose ("Node k in deme d at time t with branchlength b with children
    ..., with descendants x y")."""
    reps = []
    for block in trace.split("simulation number ")[1:]:
        loci, current = [], None
        for line in block.split("\n"):
            if line.startswith("Genealogy for locus "):
                current = []
                loci.append(current)
            elif line.startswith("Node ") and current is not None:
                words = line.split()
                b = int(words[words.index("branchlength") + 1])
                desc = line.split("with descendants ")[1].split()
                current.append((b, int(desc[0]), int(desc[1])))
            else:
                current = None
        reps.append(loci)
    return reps


def check_spectrum(binary: str, folder: str):
    """m_ij = mean over loci of mu * (sum of the branch lengths above nodes
    with i copies of deme 0 and j of deme 1 below), v_ij = m_ij + the sample
    variance over loci."""
    scen = SPECTRUM
    res = run_scenario(binary, scen, folder, keep_stdout=True, options=("--verbose",))
    with open(res.stdout_path) as f:
        reps = trees_of_replicates(f.read())
    with open(os.path.join(folder, scen.name + "_output.txt")) as f:
        lines = f.read().split("\n")
    header = lines[0].split()
    problems, checked = [], 0
    A, B = scen.samplesizes
    for r, (row, loci) in enumerate(zip(lines[1:-1], reps)):
        tokens = row.split()
        for i in range(2 * A + 1):
            for j in range(2 * B + 1):
                cells = []
                for nodes in loci:
                    e = 0.0
                    for b, x, y in nodes:
                        if (x, y) == (i, j):
                            e += b * scen.jsfs_mu
                    cells.append(e)
                mean = sum(cells) / len(cells)
                var = (sum((c - mean) ** 2 for c in cells) / (len(cells) - 1)
                       if len(cells) > 1 else QUIET)
                for name, value in ((f"m{i}{j}", mean),
                                    (f"v{i}{j}", QUIET if isnan(var) else mean + var)):
                    got = tokens[header.index(name)]
                    COVERED.setdefault(name[0] + "ij", [0, 0])[isnan(value)] += 1
                    checked += 1
                    if got != printed(value):
                        problems.append(f"spectrum replicate {r + 1}, {name}: printed {got}, "
                                        f"recomputed {printed(value)}")
    if len(reps) != len(lines) - 2:
        problems.append(f"spectrum: {len(reps)} traced replicates for {len(lines) - 2} rows")
    return checked, problems


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--tarnwick", required=True, help="the program")
    args = ap.parse_args(argv)
    total, problems = 0, []
    with tempfile.TemporaryDirectory() as tmp:
        for options in SWITCHES:
            for scen, cond in scenarios():
                try:
                    checked, zeros, found = check_run(args.tarnwick, scen, cond,
                                                      os.path.join(tmp, scen.name), options)
                except RunFailed as e:
                    print(f"columns: {e}", file=sys.stderr)
                    return 2
                total += checked
                problems += found
                print(f"columns: {scen.name} ({' '.join(options)}): {checked} values "
                      f"recomputed, {len(found)} differ ({zeros} exact zeros printed as "
                      f"rounding noise below 1e-12)")
        checked, found = check_spectrum(args.tarnwick, os.path.join(tmp, "spectrum"))
        problems += found
        print(f"columns: spectrum (--verbose, from the printed trees): {checked} values "
              f"recomputed, {len(found)} differ")
    print("columns: recomputed per statistic (defined / nan): " +
          ", ".join(f"{k} {v[0]}/{v[1]}" for k, v in sorted(COVERED.items())))
    never = [k for k, v in COVERED.items() if v[0] == 0]
    if never:
        problems.append("never recomputed with a defined value: " + " ".join(never))
    for p in problems:
        print("  " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
