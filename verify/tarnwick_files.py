"""Tarnwick's files as the verification suite sees them: it writes parameter
files (and condition files), runs the program on them, and reads the result
files back (output table, founder file, demography file)."""

import math
import os
import re
import subprocess
from dataclasses import dataclass
from typing import List, Optional, Sequence, Tuple

import numpy as np


def _num(x) -> str:
    """A number as the parameter reader extracts it (repr keeps every digit)."""
    if isinstance(x, bool):
        return "1" if x else "0"
    if isinstance(x, int):
        return str(x)
    return repr(float(x))


@dataclass
class Scenario:
    """Every entry of a parameter file, in file order. Two demes by default."""
    name: str
    seed: int = 12345
    replicates: int = 100
    capacities: Tuple[int, ...] = (1000, 100)
    growthrate: float = 1.0
    alleesets: Sequence[Tuple[float, float, float]] = ((0.0, 0.0, 0.1),)
    extinctionprob: float = 0.0
    migration: Sequence[Sequence[float]] = ((0.0, 0.0), (0.0, 0.0))
    propagules: Sequence[float] = (1.0,)
    multiplemigrations: bool = False
    generations: int = 0
    samplesizes: Tuple[int, ...] = (10, 0)
    loci: Sequence[int] = (1,)                 # loci per chromosome
    recombination: Optional[Sequence[float]] = None   # one rate per chromosome, all intervals
    mutationmodel: str = "s"
    mutationmatrix: Optional[Sequence[Sequence[float]]] = None  # model 'k'; diagonal ignored
    jsfs_mu: float = 1.0                       # model 'j'
    mutation: Tuple[float, float, float] = (1e-3, 0.0, 0.5)  # rate, multi-step, step probability
    offspringmodel: str = "x"
    retry: int = 1
    targetstate: int = 0
    conditionfile: Optional[str] = None
    comment: str = ""
    read_records: bool = True   # read the founder and demography files back
    trace_roots: bool = False   # run with --verbose and read the root times of its trees

    def text(self) -> str:
        """The parameter file, one entry per line, each line ending in a comment
        so that list and matrix rules always find their terminating character."""
        D = len(self.capacities)
        assert len(self.samplesizes) == D and len(self.migration) == D
        lines = [f"verification scenario {self.name} {self.comment}".rstrip(),
                 f"n {self.seed} seed",
                 f"{self.name} file base",
                 f"{self.replicates} replicates",
                 f"{D} demes",
                 " ".join(_num(k) for k in self.capacities) + " carrying capacities",
                 f"{_num(self.growthrate)} growth rate",
                 " & ".join(f"{_num(a)} |{_num(b)} |{_num(c)}" for a, b, c in self.alleesets)
                 + " Allee sets",
                 f"{_num(self.extinctionprob)} extinction probability",
                 migration_line(self.migration) + " migration matrix",
                 " & ".join(_num(p) for p in self.propagules) + " propagules",
                 f"{_num(self.multiplemigrations)} multiple migrations",
                 f"{self.generations} generations",
                 " ".join(str(n) for n in self.samplesizes) + " sample sizes",
                 f"{len(self.loci)} chromosomes",
                 " ".join(str(l) for l in self.loci) + " loci per chromosome"]
        if any(l >= 2 for l in self.loci):
            rates = self.recombination or [0.0] * len(self.loci)
            for c, (l, r) in enumerate(zip(self.loci, rates)):
                body = f"{_num(r)} -1 " if l >= 2 else ""
                lines.append(f"{body}recombination rates on chromosome {c}")
        lines.append(f"{self.mutationmodel} mutation model")
        if self.mutationmodel == "k":
            K = len(self.mutationmatrix)
            lines.append(f"{K} alleles")
            lines.append(allele_matrix_line(self.mutationmatrix) + " mutation matrix")
        if self.mutationmodel == "j":
            lines.append(f"{_num(self.jsfs_mu)} JSFS mutation rate")
        else:
            mu, multi, step = self.mutation
            lines += [f"{_num(mu)} mutation rate", f"{_num(multi)} multi-step probability",
                      f"{_num(step)} step probability"]
        lines.append(f"{self.offspringmodel} offspring distribution")
        lines.append(f"{self.retry} retry")
        if self.targetstate >= 1:
            lines.append(f"{self.targetstate} {self.conditionfile or '#'} target state")
        else:
            lines.append("0 # target state")
        return "\n".join(lines) + "\n"


def migration_line(m: Sequence[Sequence[float]]) -> str:
    """A D x D matrix on one line: the [0][0] placeholder is 2 characters, every
    other diagonal placeholder 3, and each row ends with a 3-character ' / '."""
    D = len(m)
    rows = []
    for i in range(D):
        parts = []
        for j in range(D):
            if i == j:
                parts.append("-")
            else:
                parts.append(_num(m[i][j]))
        rows.append(" ".join(parts))
    # ' '.join makes '- x' (placeholder + blank = 2 chars at the start) and
    # ' - ' inside a row (3 chars); a row ending in '-' gets ' / ' after it.
    return " / ".join(rows) + " /"


def allele_matrix_line(m: Sequence[Sequence[float]]) -> str:
    """A K x K mutation matrix on one line: every diagonal placeholder takes 3
    characters ('-  ' at the start of the line, ' - ' inside a row)."""
    K = len(m)
    out = ""
    for i in range(K):
        before = " ".join(_num(m[i][j]) for j in range(i))
        after = " ".join(_num(m[i][j]) for j in range(i + 1, K))
        row = ("-  " + after) if i == 0 else (before + " - " + after)
        out += row + " / "
    return out.rstrip() + "  "


def condition_text(matrix: Sequence[Sequence[float]]) -> str:
    return "\n".join(" ".join(_num(x) for x in row) for row in matrix) + "\n"


# ---------------------------------------------------------------- result files

def _value(tok: str) -> float:
    return float(tok)  # accepts nan, -nan, inf


@dataclass
class Output:
    header: List[str]
    rows: List[List[float]]

    def column(self, name: str) -> List[float]:
        k = self.header.index(name)
        return [r[k] if k < len(r) else math.nan for r in self.rows]

    def has(self, name: str) -> bool:
        return name in self.header


def read_output(path: str) -> Output:
    with open(path) as f:
        lines = f.read().split("\n")
    if not lines or not lines[0].strip():
        raise ValueError(f"{path}: no header line")
    header = lines[0].split()
    rows = [[_value(t) for t in line.split()] for line in lines[1:] if line.strip()]
    return Output(header, rows)


def read_int_lines(path: str) -> List[np.ndarray]:
    """Founder and demography files: one line of ints per replicate (an empty
    line is a replicate without entries), each as an integer array."""
    with open(path) as f:
        text = f.read()
    if text.endswith("\n"):
        text = text[:-1]
    if text == "":
        return []
    return [np.array(line.split(), dtype=np.int64) for line in text.split("\n")]


@dataclass
class RunResult:
    scenario: Scenario
    folder: str
    output: Output
    founders: List[np.ndarray]
    demography: List[np.ndarray]
    stdout_path: str
    seconds: float = 0.0
    root_times: Optional[List[int]] = None   # per tree, from the verbose trace


ROOT_LINE = re.compile(r"^Node \d+ in deme \d+ at time (\d+) with branchlength 0 with children \d")


def read_root_times(path: str) -> List[int]:
    """The times of the roots in the tree lines of a verbose trace: the only
    nodes with children and a branch length of 0 when nothing coalesces
    inside the records (every branch after them lasts a generation or more)."""
    times = []
    with open(path) as f:
        for line in f:
            if line.startswith("Node "):
                m = ROOT_LINE.match(line)
                if m:
                    times.append(int(m.group(1)))
    return times


class RunFailed(RuntimeError):
    pass


def run_scenario(binary: str, scenario: Scenario, folder: str,
                 condition: Optional[Sequence[Sequence[float]]] = None,
                 keep_stdout: bool = False, options: Sequence[str] = ()) -> RunResult:
    """Writes the scenario's files into folder, runs the program there and reads
    the results. A non-zero exit status is a failure of the run."""
    import time
    os.makedirs(folder, exist_ok=True)
    if condition is not None:
        with open(os.path.join(folder, "condition.txt"), "w") as f:
            f.write(condition_text(condition))
        scenario.conditionfile = "condition.txt"
    with open(os.path.join(folder, "params.txt"), "w") as f:
        f.write(scenario.text())
    out_path = os.path.join(folder, "stdout.txt")
    start = time.monotonic()
    with open(out_path, "w") as out, open(os.path.join(folder, "stderr.txt"), "w") as err:
        rc = subprocess.call([os.path.abspath(binary), *options, "params.txt"], cwd=folder,
                             stdout=out if keep_stdout else subprocess.DEVNULL, stderr=err)
    seconds = time.monotonic() - start
    if rc != 0:
        with open(os.path.join(folder, "stderr.txt")) as f:
            msg = f.read().strip()
        raise RunFailed(f"{scenario.name}: exit status {rc}: {msg}")
    base = os.path.join(folder, scenario.name)
    records = scenario.read_records
    roots = None
    if keep_stdout and scenario.trace_roots:
        roots = read_root_times(out_path)
        os.remove(out_path)   # tens of megabytes; the parameter file gives it again
    return RunResult(scenario, folder, read_output(base + "_output.txt"),
                     read_int_lines(base + "_founder.txt") if records else [],
                     read_int_lines(base + "_Dfile.txt") if records else [], out_path, seconds,
                     roots)
