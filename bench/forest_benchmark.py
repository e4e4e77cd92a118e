#!/usr/bin/python3
"""Times a forest estimate on the ABC study's 10^5-row table, with its peak memory.

  /usr/bin/python3 bench/forest_benchmark.py [--build DIR] [--data DIR] [--threads N] [--jobs N]
      [--trees N] [--params k1,k2,...] [--tree-sample N ...]

`estimate --method rf` of the study's five parameters (one forest each, 500 trees by default)
for five pseudo-observed rows, on the table bench/loader_benchmark.py makes into --data (made
here if missing). The forest grows its trees in --threads processes: the peak is that of the
whole process tree, its proportional set size (shared pages counted once) sampled every 0.2 s,
beside the largest resident set of any one process. With --tree-sample N the same estimate is
timed again with each tree drawing N rows. Exit status 1 when a run peaks above 2 GiB or a run
with --tree-sample takes more than 300 s.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import loader_benchmark  # noqa: E402

PARAMS = "growth_rate,capacity[1],migration[0,1],propagule[1],mutation_rate"


def make_observed(binary, data):
    path = os.path.join(data, "observed.tsv")
    if not os.path.exists(path):
        pods = os.path.join(data, "forest-pods.tsv")
        study = os.path.join(REPO, "abc", "study")
        subprocess.run([binary, "--table", os.path.join(study, "priors.txt"),
                        os.path.join(study, "template.txt"), "--first", "100001", "--simulations", "5",
                        "--seed", "7", "--output", pods], check=True, stdout=subprocess.DEVNULL)
        with open(pods) as f:
            rows = [line for line in f if not line.startswith("#")]
        with open(path, "w") as f:
            f.writelines(rows)
    return path


def tree_of(root):
    """The pids of root and its descendants."""
    parent = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open(f"/proc/{d}/stat") as f:
                    parent[int(d)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    pids, todo = [], [root]
    while todo:
        p = todo.pop()
        pids.append(p)
        todo.extend(c for c, pp in parent.items() if pp == p)
    return pids


def memory_kib(pids):
    pss = rss = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss = max(rss, int(line.split()[1]))
        except OSError:
            pass
    return pss, rss


def run(command):
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    peak_pss = peak_rss = 0
    while proc.poll() is None:
        pss, rss = memory_kib(tree_of(proc.pid))
        peak_pss, peak_rss = max(peak_pss, pss), max(peak_rss, rss)
        time.sleep(0.2)
    wall = time.perf_counter() - start
    err = proc.stderr.read()
    if proc.returncode != 0:
        sys.exit(f"estimate failed ({proc.returncode}):\n{err}")
    return wall, peak_pss / 2 ** 20, peak_rss / 2 ** 20


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build-bench")
    ap.add_argument("--data", default=None, help="where the table is (default BUILD/loader-data)")
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--jobs", type=int, default=None, help="cores given: no more threads than these")
    ap.add_argument("--trees", type=int, default=500)
    ap.add_argument("--params", default=PARAMS)
    ap.add_argument("--tree-sample", type=int, action="append", default=[],
                    help="also time the estimate with this many draws per tree (repeatable)")
    a = ap.parse_args()
    if a.jobs is not None:
        a.threads = max(1, min(a.threads, a.jobs))
    binary = os.path.join(a.build, "Tarnwick")
    data = a.data or os.path.join(a.build, "loader-data")
    table = loader_benchmark.make_table(binary, data)
    observed = make_observed(binary, data)
    nparams = len(a.params.split(","))
    print(f"forest estimate: {nparams} parameters, {a.trees} trees each, {a.threads} threads, "
          f"5 observed rows, 100000-row table; targets 2 GiB for each run, 300 s with --tree-sample")
    print("| draws per tree | wall s | peak GiB (all processes) | largest process GiB | load before | load after |")
    print("|---|---|---|---|---|---|")
    status = 0
    with tempfile.TemporaryDirectory() as tmp:
        for sample in [None] + a.tree_sample:
            command = ["Rscript", os.path.join(REPO, "abc", "tarnwick_abc.R"), "estimate", "--table", table,
                       "--observed", observed, "--params", a.params, "--method", "rf",
                       "--trees", str(a.trees), "--threads", str(a.threads), "--seed", "1",
                       "--output", os.path.join(tmp, "estimates.tsv")]
            if sample is not None:
                command += ["--tree-sample", str(sample)]
            before = load()
            wall, pss, rss = run(command)
            label = "all rows (default)" if sample is None else str(sample)
            print(f"| {label} | {wall:.0f} | {pss:.2f} | {rss:.2f} | {before} | {load()} |", flush=True)
            status |= pss > 2 or (sample is not None and wall > 300)
    return 1 if status else 0


if __name__ == "__main__":
    sys.exit(main())
