#!/usr/bin/python3
"""The R loader (R/R/tarnwick.R) and the Python loader (python/tarnwick) give the
same tables, value for value and type for type, on the same result files: the
runs of the Python loader tests, with R's own JSON reader and with jsonlite.
Reals are compared to 15 significant digits (the files hold 6): R's reading of
decimal text may differ from the correctly rounded double in the last bit.

  /usr/bin/python3 tests/interop/test_loaders_agree.py

Runs TARNWICK_BINARY (default build/Tarnwick) and Rscript; needs pandas.
"""

import math
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(REPO, "tests", "python"))

import test_tarnwick as fixtures  # noqa: E402
from test_tarnwick import tarnwick  # noqa: E402

R_DUMP = r"""
args <- commandArgs(trailingOnly = TRUE)
source(args[1])
options(tarnwick.builtin_json = args[4] == "builtin")
t <- read_tarnwick(args[2])
for (name in names(t)) {
  x <- t[[name]]
  # whole numbers beyond R's integers come as doubles: they count as whole numbers here
  wide <- function(v) name == "genotypes" && is.double(v) && any(abs(v) > .Machine$integer.max, na.rm = TRUE) && all(v == round(v), na.rm = TRUE)
  types <- vapply(x, function(v) if (is.integer(v) || wide(v)) "int" else if (is.double(v)) "float" else class(v)[1], "")
  cells <- lapply(x, function(v) if (wide(v)) sprintf("%.0f", v) else if (is.double(v)) sprintf("%.15g", v) else ifelse(is.na(v), "NA", as.character(v)))
  body <- if (nrow(x)) do.call(paste, c(cells, sep = "\t")) else character(0)
  writeLines(c(paste(names(x), collapse = "\t"), paste(types, collapse = "\t"), body),
             file.path(args[3], paste0(name, ".tsv")))
}
"""


def python_dump(table):
    types, cells = [], []
    for name in table.columns:
        v = table[name]
        if str(v.dtype) in ("int64", "Int64"):
            types.append("int")
            cells.append(["NA" if x is tarnwick.tables.pd.NA else str(int(x)) for x in v])
        else:
            types.append("float")
            cells.append([f"{x:.15g}" for x in v])
    rows = ["\t".join(r) for r in zip(*cells)] if len(table) else []
    return ["\t".join(table.columns), "\t".join(types)] + rows


def normal(line):
    return line.replace("nan", "NaN").replace("inf", "Inf")


class LoadersAgreeTest(unittest.TestCase):
    def test_both_loaders_give_equal_tables(self):
        names = ["merged"] + list(fixtures.FIXTURES) + ["demography_all"]
        for json_reader in ("jsonlite", "builtin"):
            for name in names if json_reader == "jsonlite" else names[:2]:
                with self.subTest(run=name, json=json_reader):
                    if name == "merged":
                        base = os.path.join(fixtures.merged_run(), "out", "small")
                    elif name == "demography_all":  # three demes, the files of demes 1 and 2
                        example, replace = fixtures.FIXTURES["three_demes"]
                        base = fixtures.run(os.path.join(fixtures.Runs.scratch(), "every_deme"),
                                            fixtures.edited(example, replace), ["--demography-all"])
                    else:
                        base = fixtures.Runs.base(name)
                    mine = tarnwick.load(base)
                    with tempfile.TemporaryDirectory() as d:
                        p = subprocess.run(["Rscript", "-e", R_DUMP, os.path.join(REPO, "R", "R", "tarnwick.R"),
                                            base, d, json_reader], capture_output=True, text=True,
                                           timeout=300)
                        self.assertEqual(p.returncode, 0, p.stderr)
                        for table in ("output", "demography", "founders", "genotypes"):
                            with open(os.path.join(d, table + ".tsv")) as f:
                                theirs = f.read().split("\n")[:-1]
                            ours = python_dump(mine[table])
                            self.assertEqual(theirs[:2], ours[:2], table)
                            self.assertEqual(len(theirs), len(ours), table)
                            self.assertEqual([normal(x) for x in theirs[2:]], [normal(x) for x in ours[2:]], table)

    def test_both_loaders_refuse_a_file_that_does_not_fit(self):
        base = fixtures.Runs.base("colonisation")
        with tempfile.TemporaryDirectory() as d:
            broken = os.path.join(d, "test")
            for suffix in ("_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt", "_run.txt"):
                with open(base + suffix) as f:
                    text = f.read()
                if suffix == "_Gfile.txt":
                    text = text.replace("\n", " 7 \n", 1)
                with open(broken + suffix, "w") as f:
                    f.write(text)
            with self.assertRaisesRegex(tarnwick.TarnwickError, r"_Gfile.txt, line 1: \d+ allele states, expected"):
                tarnwick.load(broken)
            p = subprocess.run(["Rscript", "-e", f'source("{os.path.join(REPO, "R", "R", "tarnwick.R")}"); '
                                f'read_tarnwick("{broken}")'], capture_output=True, text=True, timeout=120)
            self.assertNotEqual(p.returncode, 0)
            self.assertRegex(p.stderr, r"_Gfile.txt, line 1: \d+ allele states, expected")


def tearDownModule():
    fixtures.tearDownModule()


if __name__ == "__main__":
    prog = unittest.main(exit=False)
    sys.exit(0 if prog.result.wasSuccessful() and prog.result.testsRun else 1)
