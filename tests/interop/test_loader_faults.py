#!/usr/bin/python3
"""Hand-edited and cut result files: both loaders refuse each fault with the same one-line
message naming the file and line, or read the files as the program wrote them. One table
of cases, run by the Python loader and by the R loader.

  /usr/bin/python3 tests/interop/test_loader_faults.py

Runs TARNWICK_BINARY (default build/Tarnwick) and Rscript; needs pandas.
"""

import os
import shutil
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


def edit(suffix, change):
    """An edit of one result file: change(lines) returns the new lines (LF ends)."""
    def apply(base):
        name = base + suffix
        with open(name, newline="") as f:
            lines = f.read().split("\n")[:-1]
        with open(name, "w", newline="") as f:
            f.write("".join(line + "\n" for line in change(lines)))
    return apply


def raw(suffix, change):
    """An edit of one result file's bytes as text."""
    def apply(base):
        with open(base + suffix, newline="") as f:
            text = f.read()
        with open(base + suffix, "w", newline="") as f:
            f.write(change(text))
    return apply


def cell(row, column, value):
    """Output row `row` (from 1, after the header) with the named column set to value."""
    def change(lines):
        header = lines[0].split()
        tokens = lines[row].split(" ")
        tokens[header.index(column)] = value
        return lines[:row] + [" ".join(tokens)] + lines[row + 1:]
    return change


def every(*edits):
    def apply(base):
        for e in edits:
            e(base)
    return apply


def stopped(base):
    """What a run stopped after four of its replicates leaves (exit status 3)."""
    raw("_run.txt", lambda t: t.replace("exit status: 0\n", "exit status: 3\n"))(base)
    edit("_output.txt", lambda lines: lines[:5])(base)
    for suffix in ("_founder.txt", "_Dfile.txt", "_Gfile.txt"):
        edit(suffix, lambda lines: lines[:4])(base)


def second_line(suffix, change):
    return edit(suffix, lambda lines: lines[:1] + [change(lines[1])] + lines[2:])


def settings_cut_at_a_line_end(text):
    lines = text.split("\n")
    return "\n".join(lines[:lines.index("  \"derived\": {")]) + "\n"


# (case, edit, allow_stopped, expected message or None for "loads as the unedited run";
# {f} is the edited file, {r} the run record)
CASES = [
    ("trailing blanks stripped", edit("_output.txt", lambda lines: [l.rstrip(" ") for l in lines]), False, None),
    ("CR LF line ends", raw("_output.txt", lambda t: t.replace("\n", "\r\n")), False,
     "{f}_output.txt, line 1: a carriage return (CR LF line ends): the file was changed after the run; "
     "give it back its LF line ends (dos2unix)"),
    ("an extra value on a founder line", second_line("_founder.txt", lambda l: l + "-5 "), False,
     "{f}_founder.txt, line 2: 51 values, expected 50"),
    ("a demography line cut short", second_line("_Dfile.txt", lambda l: " ".join(l.split()[:20]) + " "), False,
     "{f}_Dfile.txt, line 2: 20 values, expected 51"),
    ("a fraction in a final size", edit("_output.txt", cell(2, "finaldemesize_0", "1000.5")), False,
     "{f}_output.txt, line 3: finaldemesize_0 '1000.5' is not a whole number"),
    ("a fraction in a demography size", second_line("_Dfile.txt", lambda l: l.replace(" ", ".5 ", 1)), False,
     "{f}_Dfile.txt, line 2: size '0.5' is not a whole number"),
    ("nan in tau", edit("_output.txt", cell(1, "tau", "nan")), False,
     "{f}_output.txt, line 2: tau 'nan' is not a whole number"),
    ("a letter typed for a zero", edit("_output.txt", cell(1, "Het", "0.2O")), False,
     "{f}_output.txt, line 2: '0.2O' is not a number"),
    ("hex in a statistic", edit("_output.txt", cell(1, "FST", "0x1A")), False,
     "{f}_output.txt, line 2: '0x1A' is not a number"),
    ("two blanks between values", edit("_output.txt", lambda lines: lines[:1] + [lines[1].replace(" ", "  ", 1)] + lines[2:]),
     False, "{f}_output.txt, line 2: values not separated by one blank each"),
    ("a row cut short", edit("_output.txt", lambda lines: lines[:1] + [" ".join(lines[1].split()[:30])] + lines[2:]),
     False, "{f}_output.txt, line 2: 30 values, expected 74"),
    ("an allele state with a fraction", edit("_Gfile.txt", lambda lines: ["3.5" + lines[0][lines[0].index(" "):]] + lines[1:]),
     False, "{f}_Gfile.txt, line 1: allele state '3.5' is not a whole number"),
    ("a row missing in a finished run", edit("_output.txt", lambda lines: lines[:-1]), False,
     "{f}_output.txt: 11 rows, but the run has 12 replicates"),
    ("a row too many", edit("_output.txt", lambda lines: lines + [lines[-1]]), False,
     "{f}_output.txt: 13 rows, but the run has 12 replicates"),
    ("a record saying the run was stopped", stopped, False,
     "{r}: exit status 3: the run did not finish; load it with allow_stopped to read the replicates it wrote"),
    ("a stopped run, allow_stopped", stopped, True, "rows 4"),
    ("a record of a run still going or killed", raw("_run.txt", lambda t: t.replace("exit status: 0\n", "exit status: (running)\n")),
     False, "{r}: exit status (running): the run is still going or was killed; load it with allow_stopped "
            "to read the replicates it wrote"),
    ("a run record cut in a line", raw("_run.txt", lambda t: t[:t.index("\"derived\"") + 4]), False,
     "{r} ends in the middle of a line: the run did not finish"),
    ("a run record cut at a line end", raw("_run.txt", settings_cut_at_a_line_end), False,
     "{r}: its settings are cut short: the record is not whole"),
    ("a missing run record", lambda base: os.remove(base + "_run.txt"), False,
     "cannot read the run record {r}: No such file or directory"),
    ("a missing demography file", lambda base: os.remove(base + "_Dfile.txt"), False,
     "cannot read {f}_Dfile.txt: No such file or directory"),
    ("a missing genotype file", lambda base: os.remove(base + "_Gfile.txt"), False,
     "cannot read {f}_Gfile.txt: No such file or directory"),
]

R_MESSAGES = r"""
args <- commandArgs(trailingOnly = TRUE)
source(args[1])
for (i in seq(2, length(args), by = 2)) {
  m <- tryCatch({ t <- read_tarnwick(args[i], allow_stopped = args[i + 1] == "1"); paste("rows", nrow(t$output)) },
                error = function(e) conditionMessage(e))
  cat(gsub("\n", " ", m), "\n", sep = "")
}
"""


class LoaderFaultsTest(unittest.TestCase):
    def test_both_loaders_refuse_each_fault_alike(self):
        source = fixtures.Runs.base("colonisation")
        pristine = {k: v for k, v in tarnwick.load(source).items()}
        root = tempfile.mkdtemp(prefix="tarnwick-faults-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        bases = []
        for k, (case, change, allow, _) in enumerate(CASES):
            folder = os.path.join(root, f"case{k}")
            shutil.copytree(os.path.dirname(source), folder, symlinks=True)
            base = os.path.join(folder, os.path.basename(source))
            change(base)
            bases.append(base)
        p = subprocess.run(["Rscript", "-e", R_MESSAGES, os.path.join(REPO, "R", "R", "tarnwick.R")]
                           + [x for b, c in zip(bases, CASES) for x in (b, "1" if c[2] else "0")],
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(p.returncode, 0, p.stderr)
        theirs = p.stdout.split("\n")[:-1]
        self.assertEqual(len(theirs), len(CASES))
        for (case, _, allow, expected), base, r_message in zip(CASES, bases, theirs):
            with self.subTest(case=case):
                try:
                    t = tarnwick.load(base, allow_stopped=allow)
                    mine = f"rows {len(t['output'])}"
                except tarnwick.TarnwickError as e:
                    mine = str(e)
                if expected is None:
                    self.assertEqual(mine, f"rows {len(pristine['output'])}")
                    for name, table in tarnwick.load(base).items():
                        self.assertTrue(table.equals(pristine[name]), name)
                else:
                    expected = expected.format(f=base, r=base + "_run.txt")
                    self.assertEqual(mine, expected)
                self.assertEqual(r_message, mine)


if __name__ == "__main__":
    prog = unittest.main(exit=False)
    r = prog.result
    sys.exit(1 if r.failures or r.errors or not r.testsRun else 0)
