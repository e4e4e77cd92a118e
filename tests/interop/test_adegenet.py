#!/usr/bin/python3
"""Tarnwick's statistics against adegenet's, in a real R session, on the Genepop
exports of every analysed replicate of two runs in which every deme and locus
is typed with equal sample sizes: a stepwise run of two demes and three linked
loci, and a K-allele run of three demes and two chromosomes (adegenet_check.R
says what is compared).

  /usr/bin/python3 tests/interop/test_adegenet.py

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

RUNS = {
    "stepwise": ("colonisation.txt", {3: "stepwise base", 4: "8 replicates"}),
    "kallele": ("kallele.txt", {3: "kallele base", 4: "8 replicates", 26: "2 retry: every deme sampled"}),
}


def main():
    with tempfile.TemporaryDirectory(prefix="tarnwick-interop-") as tmp:
        args = [os.path.join(REPO, "R", "R", "tarnwick.R")]
        for name, (example, replace) in RUNS.items():
            base = fixtures.run(os.path.join(tmp, name), fixtures.edited(example, replace),
                                ["--allstats", "--genotypes"])
            t = fixtures.tarnwick.load(base)
            typed = t["genotypes"][["allee_set", "replicate"]].drop_duplicates()
            prefix = os.path.join(tmp, name, "export")
            for k, (a, r) in enumerate(typed.itertuples(index=False)):
                out = f"{prefix}_a{a}_r{r}.gen"
                if k:  # the package function; the first through the command line
                    fixtures.tarnwick.export(base, "genepop", r, out, allee_set=a)
                    continue
                subprocess.run(["/usr/bin/python3", "-m", "tarnwick", "export", "--format", "genepop",
                                "--replicate", str(r), "--allee-set", str(a), base,
                                out], check=True, timeout=120,
                               env=dict(os.environ, PYTHONPATH=os.path.join(REPO, "python"),
                                        PYTHONDONTWRITEBYTECODE="1"))
            args += [base, prefix]
        p = subprocess.run(["Rscript", os.path.join(HERE, "adegenet_check.R"), *args], timeout=600)
        return p.returncode


if __name__ == "__main__":
    sys.exit(main())
