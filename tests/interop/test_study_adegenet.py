#!/usr/bin/python3
"""The study statistics (--statistics study) against adegenet and plain R
formulas (study_check.R): on adegenet's nancycats colonies P11 and P14 and three
microbov breeds, with their missing genotypes, and on the Genepop exports of
simulated replicates beside their own output rows (a stepwise run of two demes
and three linked loci, a K-allele run of three demes and two chromosomes); and
simulations masked with the nancycats colonies' missing genotypes
(--missing-like) against the --observed rows of their masked exports.

  /usr/bin/python3 tests/interop/test_study_adegenet.py

Runs TARNWICK_BINARY (default build/Tarnwick) and Rscript with Debian's
r-cran-adegenet.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

import test_tarnwick as fixtures  # noqa: E402

# example, replaced lines, chromosome of each locus
RUNS = {
    "stepwise": ("colonisation.txt", {3: "stepwise base", 4: "4 replicates", 8: "0.1 |0.5 |0 Allee set",
                                      11: "0.1 propagule"}, "1,1,1"),
    "kallele": ("kallele.txt", {3: "kallele base", 4: "4 replicates", 26: "2 retry: every deme sampled"},
                "1,1,2"),
}


def main():
    with tempfile.TemporaryDirectory(prefix="tarnwick-study-") as tmp:
        args = [fixtures.binary(), tmp]
        for name, (example, replace, layout) in RUNS.items():
            base = fixtures.run(os.path.join(tmp, name), fixtures.edited(example, replace),
                                ["--genotypes", "--statistics", "study"])
            t = fixtures.tarnwick.load(base)
            for r in sorted(set(t["genotypes"]["replicate"])):
                gen = f"{base}_r{r}.gen"
                fixtures.tarnwick.export(base, "genepop", r, gen, allee_set=1)
                args += [gen, base + "_output.txt", str(r), layout]
        p = subprocess.run(["Rscript", os.path.join(HERE, "study_check.R"), *args], timeout=900)
        if p.returncode != 0:
            return p.returncode
        return masked_like_nancycats(tmp)


def genotype_cells(text):
    """The genotype cells of a Genepop text, population by population, in file order."""
    cells = []
    for line in text.splitlines():
        if "," in line:
            cells.append(line.split(",", 1)[1].split())
    return cells


def masked_like_nancycats(tmp):
    """Simulations masked with nancycats P11/P14's missing genotypes (the file
    study_check.R wrote) give, in every column data have, the --observed row of
    their own genotypes exported with the same genotypes missing."""
    with open(os.path.join(tmp, "nancycats.gen")) as f:
        pattern = [["000000" == c for c in cells] for cells in genotype_cells(f.read())]
    missing = sum(map(sum, pattern))
    if missing != 19:
        print(f"nancycats P11/P14: {missing} missing genotypes, expected 19")
        return 1
    folder = os.path.join(tmp, "masked")
    os.makedirs(folder)
    with open(os.path.join(tmp, "nancycats.txt")) as f:
        lines = f.read().split("\n")
    lines[2] = "masked file base"
    lines[3] = "3 replicates"
    template = os.path.join(folder, "t.txt")
    with open(template, "w") as f:
        f.write("\n".join(lines))
    options = ["--statistics", "study", "--allstats"]
    subprocess.run([fixtures.binary(), "--genotypes", *options, "--missing-like",
                    os.path.join(tmp, "nancycats.gen"), "t.txt"], cwd=folder, check=True)
    with open(os.path.join(folder, "masked_output.txt")) as f:
        output = f.read().splitlines()
    header = output[0].split()
    compared = 0
    for r in (1, 2, 3):
        gen = os.path.join(folder, f"r{r}.gen")
        fixtures.tarnwick.export(os.path.join(folder, "masked"), "genepop", r, gen, allee_set=1)
        with open(gen) as f:
            text = f.read().splitlines()
        k = 0
        for i, line in enumerate(text):  # the file's missing genotypes, cell by cell
            if "," in line:
                label, cells = line.split(",", 1)
                cells = ["000000" if m else c for c, m in zip(cells.split(), pattern[k])]
                text[i] = label + ", " + " ".join(cells)
                k += 1
        with open(gen, "w") as f:
            f.write("\n".join(text) + "\n")
        p = subprocess.run([fixtures.binary(), "--observed", "t.txt", gen, *options], cwd=folder,
                           capture_output=True, text=True, check=True)
        got = p.stdout.splitlines()[1].split()
        want = output[r].split()
        for name, a, b in zip(header, got, want):
            if a in ("nan", "-nan") and name.startswith(("finaldemesize_", "lastzero_", "tau",
                                                         "numberoftries", "finaldensity",
                                                         "prop_occupied", "PIBD", "P_samefound")):
                continue
            if a != b:
                print(f"replicate {r} masked like nancycats, column {name}: observed {a}, simulated {b}")
                return 1
            compared += 1
    print(f"masked like nancycats P11/P14 ({missing} missing genotypes): {compared} values agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
