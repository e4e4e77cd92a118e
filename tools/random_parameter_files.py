#!/usr/bin/env python3
"""Writes N random, valid and small parameter files for comparing two builds.

Usage: random_parameter_files.py --out DIR --count N [--seed S]

File i is DIR/i/params.txt (a conditioned run also gets DIR/i/cond.txt, named
relative to DIR/i), with a table template, a prior file and a Genepop file of
its samples beside it (template.txt, priors.txt, sample.gen). The same seed always gives the same files. Every offspring
model, every mutation model ('k', 's', 'j' and another letter), fixed-length
runs, runs to a target, conditioned runs, multiple migrations, several
chromosomes with '-1' repeats and both list forms are drawn. The files are
kept small (a few demes of at most a few hundred individuals, short runs) so
that a thousand of them run in a few minutes; settings under which an attempt
would rarely be accepted are avoided, since the attempt loop has no bound.
"""

import argparse
import os
import random

OFFSPRING = "xpgqteifbcdhnm"
OTHER_STEPWISE = "abmz"  # any letter other than k, j, s: stepwise, step probability 0.5


def real(r, lo, hi, digits=4):
    return round(r.uniform(lo, hi), digits)


def fmt(x):
    return repr(x) if isinstance(x, float) else str(x)


def matrix_line(values, first_placeholder, placeholder):
    """One matrix on one line: diagonal placeholders, ' / ' after each row."""
    parts = []
    n = len(values)
    for i in range(n):
        row = ""
        for j in range(n):
            if i == j:
                row += first_placeholder if (i == 0 and j == 0) else placeholder
            else:
                sep = "" if row == "" or row.endswith(" ") else " "
                row += sep + fmt(values[i][j])
        parts.append(row + " / ")
    return "".join(parts)


def draw_file(r, index):
    kind = r.random()
    mutation = r.choice(["s", "s", "k", "j", r.choice(OTHER_STEPWISE)])
    conditioned = mutation != "j" and kind < 0.12
    target_run = not conditioned and kind < 0.30
    demes = 2 if (mutation == "j" or conditioned) else r.randint(2, 4)
    offspring = r.choice("px") if conditioned else r.choice(OFFSPRING)
    # (Allee b of 0.5 or more keeps the growth factor of 'b', 'c', 'd' below 2)

    lines = ["random parameter file %d" % index]
    lines.append("n %d seed" % r.randrange(2 ** 32))
    lines.append("run file base")
    lines.append("%d replicates" % r.randint(1, 3))
    lines.append("%d demes" % demes)
    source = r.choice([r.randint(20, 100), r.randint(100, 1500)])
    caps = [source] + [r.randint(10, 150) for _ in range(demes - 1)]
    lines.append(" ".join(map(str, caps)) + " carrying capacities")
    # a binomial family size of 4 or 8 trials stops a fast-growing deme
    lines.append("%s growth rate" % fmt(real(r, 0.8, 1.0 if offspring in "bcd" else 1.8, 3)))

    groups = []
    for _ in range(r.choice([1, 1, 2])):
        a = r.choice([0.0, real(r, 0.0, 0.02, 3)])
        b = real(r, 0.5 if offspring in "bcd" else 0.1, 1.0, 3)
        c = real(r, 0.02, 0.3, 3)
        if offspring in "bcde":
            values = [a, b, c]
        else:
            values = [a, b, c][: r.randint(1, 3)]
        groups.append(" |".join(fmt(v) for v in values))
    lines.append(" & ".join(groups) + " Allee sets")
    lines.append("%s extinction probability" % fmt(r.choice([0.0, real(r, 0.0, 0.05, 3)])))

    mig = [[0.0] * demes for _ in range(demes)]
    for i in range(demes):
        for j in range(demes):
            if i != j:
                mig[i][j] = r.choice([0, real(r, 0.0, 0.2, 3)])
    mig[0][1] = real(r, 0.05, 0.5, 3)
    lines.append(matrix_line(mig, "- ", " - ") + "migration matrix")

    props = []
    for _ in range(r.choice([1, 1, 2, 3])):
        # founders enough for every offspring model to grow (several need 4)
        if r.random() < 0.5:
            props.append(fmt(real(r, min(0.5, 8.0 / source), 0.5, 3)))
        else:
            props.append(str(r.randint(5, 20)))
    lines.append(" & ".join(props) + " propagules")
    multiple = 0 if (conditioned or r.random() < 0.6) else 1
    lines.append("%d multiple migrations" % multiple)
    retry = 1 if mutation == "j" else r.choice([0, 0, 1])
    # 0 or 1 generations only where deme 0 alone can be accepted
    short = retry == 0 and not target_run
    lines.append("%d generations" % r.choice([0, 1, r.randint(2, 10), r.randint(10, 40)] if short
                                           else [r.randint(8, 15), r.randint(15, 40)]))
    samples = [r.randint(1, min(8, source))]
    for d in range(1, demes):
        samples.append(r.randint(1, 5) if (d == 1 and retry == 1) else r.choice([0, r.randint(1, 6)]))
    if mutation == "j":
        samples = [r.randint(1, 4), r.randint(1, 4)]
    target = 0
    if conditioned:
        target = r.randint(max(2, samples[1]), 8)
    elif target_run:
        target = r.randint(max(1, samples[1]), max(2, samples[1], min(30, caps[1] // 3)))
    lines.append(" ".join(map(str, samples)) + " sample sizes")

    chromosomes = r.choice([1, 1, 2, 3]) if mutation != "j" else r.choice([1, 2])
    lines.append("%d chromosomes" % chromosomes)
    if chromosomes > 1 and r.random() < 0.4:
        loci = [r.randint(1, 4)] * chromosomes
        lines.append("%d -1 loci" % loci[0])
    else:
        loci = [r.randint(1, 4) for _ in range(chromosomes)]
        lines.append(" ".join(map(str, loci)) + " loci")
    if max(loci) >= 2:
        for c in range(chromosomes):
            if loci[c] < 2:
                lines.append("single locus")
            elif r.random() < 0.3:
                lines.append("%s -1 rates" % fmt(real(r, 0.0, 0.5, 3)))
            else:
                rates = [r.choice([0.0, 0.5, real(r, 0.0, 0.5, 3)]) for _ in range(loci[c] - 1)]
                lines.append(" ".join(map(fmt, rates)) + " rates")

    lines.append("%s mutation model" % mutation)
    if mutation == "j":
        lines.append("%s JSFS mutation value" % fmt(real(r, 0.0001, 0.01, 5)))
    else:
        if mutation == "k":
            k = r.randint(2, 5)
            lines.append("%d alleles" % k)
            m = [[0.0 if i == j else real(r, 0.0, 0.01, 5) for j in range(k)] for i in range(k)]
            for i in range(k):
                j = (i + 1) % k
                if m[i][j] == 0.0:
                    m[i][j] = 0.001
            lines.append(matrix_line(m, "-  ", " - ") + "mutation matrix")
        lines.append("%s mutation rate" % fmt(r.choice([0.0, real(r, 0.0001, 0.05, 5)])))
        lines.append("%s multi-step probability" % fmt(r.choice([0.0, 1.0, real(r, 0.0, 1.0, 3)])))
        lines.append("%s step probability" % fmt(real(r, 0.05, 0.95, 3)))
    lines.append("%s offspring distribution" % offspring)
    lines.append("%d retry" % retry)

    files = {}
    if conditioned:
        lines.append("%d cond.txt target state" % target)
        rows = []
        for i in range(target):
            weights = [r.random() for _ in range(target)]
            weights[-1] += 0.2
            total = sum(weights)
            rows.append(" ".join("%.4f" % (w / total) for w in weights))
        files["cond.txt"] = "\n".join(rows) + "\n"
    elif target:
        lines.append("%d # target state" % target)
    else:
        lines.append("0 # target state")
    files["params.txt"] = "\n".join(lines) + "\n"
    files.update(table_inputs(index, lines, mutation, caps[1], samples, sum(loci)))
    return files


def table_inputs(index, lines, mutation, capacity, samples, loci):
    """A table template (the parameter file with its first Allee set and
    propagule value only, as a table simulation runs one), a prior file over it
    and a Genepop file of its samples, for the table and observed modes; drawn
    from a generator of their own so the parameter files stay as they are."""
    r = random.Random(1000003 * index + 7)
    template = [l.split(" & ")[0] + " " + l.rsplit(" ", 2 if l.endswith("Allee sets") else 1)[-1]
                if l.endswith(("Allee sets", " propagules")) and " & " in l else l for l in lines]
    priors = ["# priors of random parameter file %d" % index]
    priors.append("capacity[1] intuniform %d %d" % (max(10, capacity // 2), capacity))
    if mutation != "j":
        priors.append("mutation_rate loguniform 1e-5 0.02")
    gen = ["samples of random parameter file %d" % index]
    gen.append(", ".join("loc%d" % (l + 1) for l in range(loci)))
    for d, n in enumerate(samples):
        gen.append("Pop")
        for i in range(n):
            genotypes = " ".join("000000" if r.random() < 0.05 else "%03d%03d" % (r.randint(1, 12), r.randint(1, 12))
                                 for _ in range(loci))
            gen.append("d%di%d , %s" % (d, i + 1, genotypes))
    return {"template.txt": "\n".join(template) + "\n", "priors.txt": "\n".join(priors) + "\n",
            "sample.gen": "\n".join(gen) + "\n"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    r = random.Random(args.seed)
    for i in range(args.count):
        folder = os.path.join(args.out, str(i))
        os.makedirs(folder, exist_ok=True)
        for name, text in draw_file(r, i).items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)


if __name__ == "__main__":
    main()
