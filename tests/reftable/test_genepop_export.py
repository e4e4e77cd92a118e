#!/usr/bin/python3
"""A simulated replicate exported to Genepop by the Python package and read
back with Tarnwick --observed gives that replicate's statistics: the export's
offset, deme order and locus order agree with the reader.

  /usr/bin/python3 tests/reftable/test_genepop_export.py

Runs the program named by TARNWICK_BINARY (default build/Tarnwick); needs
Debian's python3-pandas (the package's loaders read with it).
"""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # no cache files in the checkout
sys.path.insert(0, os.path.join(REPO, "tests"))

from program_support import binary, example_text  # noqa: E402

# Columns only a simulation knows, and those that need the genotypes' phase
# (haplotypes of the five-locus chromosome).
SIMULATION_ONLY = ("finaldemesize_", "lastzero_", "tau", "numberoftries", "finaldensity",
                   "prop_occupied", "PIBD", "P_samefound", "numhap")




class GenepopExportTest(unittest.TestCase):
    def test_exported_replicates_read_back_into_their_rows(self):
        with tempfile.TemporaryDirectory(prefix="tarnwick-genepop-") as work:
            template = os.path.join(work, "template.txt")
            with open(template, "w") as f:
                f.write(example_text(os.path.join("table", "template.txt"), {2: "n 77 seed", 4: "3 replicates"}))
            subprocess.run([binary(), "--genotypes", "template.txt"], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(work, "study_output.txt")) as f:
                output = f.read().splitlines()
            header = output[0].split()
            env = dict(os.environ, PYTHONPATH=os.path.join(REPO, "python"))
            for r in (1, 2, 3):
                gen = os.path.join(work, f"r{r}.gen")
                p = subprocess.run([sys.executable, "-m", "tarnwick", "export", "--format", "genepop",
                                    "--replicate", str(r), "study", gen], cwd=work, env=env,
                                   capture_output=True, text=True)
                self.assertEqual(p.returncode, 0, p.stderr)
                p = subprocess.run([binary(), "--observed", "template.txt", gen], cwd=work,
                                   capture_output=True, text=True)
                self.assertEqual(p.returncode, 0, p.stderr)
                observed = p.stdout.splitlines()
                self.assertEqual(observed[0], output[0])
                got, want = observed[1].split(), output[r].split()
                compared = 0
                for name, a, b in zip(header, got, want):
                    if name.startswith(SIMULATION_ONLY):
                        self.assertIn(a, ("nan", "-nan"), name)
                    else:
                        self.assertEqual(a, b, f"replicate {r}, column {name}")
                        compared += 1
                self.assertGreaterEqual(compared, 14)


if __name__ == "__main__":
    unittest.main()
