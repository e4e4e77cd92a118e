#!/usr/bin/python3
"""The study statistics (--statistics study) against adegenet and plain R
formulas (study_check.R): on adegenet's nancycats colonies P11 and P14 and three
microbov breeds, with their missing genotypes, and on the Genepop exports of
simulated replicates beside their own output rows (a stepwise run of two demes
and three linked loci, a K-allele run of three demes and two chromosomes).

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
                fixtures.tarnwick.export(base, "genepop", r, gen, allele_set=1)
                args += [gen, base + "_output.txt", str(r), layout]
        p = subprocess.run(["Rscript", os.path.join(HERE, "study_check.R"), *args], timeout=900)
        return p.returncode


if __name__ == "__main__":
    sys.exit(main())
