#!/usr/bin/python3
"""Times the loaders on a 10^5-replicate run and the ABC table reader on a 10^5-row table.

  /usr/bin/python3 bench/loader_benchmark.py [--build DIR] [--data DIR] [--repeat N]
      [--only python|r|table ...] [--abc FILE] [--package DIR]

The run is examples/colonisation.txt with 50000 replicates in each of its two Allee sets;
the table is the ABC study's (abc/study) with 100000 simulations. Both are made once into
--data (about a minute each) and reused. Each reader runs in a fresh process, --repeat
times (median): wall time of the call, and its peak resident memory above that of the
same process before the call, against the size of the tables it returns. --only times
some of the readers (and makes only the data they read); --abc times the abc_read_table
of another checkout's abc/abc.R, --package another checkout's python/ (a commit to
compare with).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

PYTHON = r"""
import resource, sys, time
sys.path.insert(0, sys.argv[1])
import tarnwick
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t = time.perf_counter()
tables = tarnwick.load(sys.argv[2])
wall = time.perf_counter() - t
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
size = sum(v.memory_usage(deep=True).sum() for v in tables.values())
print(wall, (peak - before) / 1024, size / 2 ** 20)
"""

# R's peak resident memory from /proc (VmHWM); the tables' size from object.size.
R_PEAK = r"""
peak <- function() as.numeric(sub("[^0-9]*([0-9]+).*", "\\1",
                                  grep("^VmHWM", readLines("/proc/self/status"), value = TRUE))) / 1024
args <- commandArgs(trailingOnly = TRUE)
"""
R_LOADER = R_PEAK + r"""
source(args[1])
invisible(read_tarnwick)
before <- peak()
t <- proc.time()[[3]]
x <- read_tarnwick(args[2])
wall <- proc.time()[[3]] - t
cat(wall, peak() - before, sum(sapply(x, function(d) as.numeric(object.size(d)))) / 2^20, "\n")
"""
R_TABLE = R_PEAK + r"""
source(args[1])
before <- peak()
t <- proc.time()[[3]]
x <- abc_read_table(args[2])
wall <- proc.time()[[3]] - t
cat(wall, peak() - before, as.numeric(object.size(x$data)) / 2^20, "\n")
"""


def make_data(binary, data, only):
    os.makedirs(data, exist_ok=True)
    run = os.path.join(data, "big")
    if only & {"python", "r"} and not os.path.exists(run + "_run.txt"):
        with open(os.path.join(REPO, "examples", "colonisation.txt")) as f:
            text = f.read().replace("\n100 replicates\n", "\n50000 replicates\n")
        text = text.replace("\ntest file base\n", "\nbig file base\n")
        with open(os.path.join(data, "big.txt"), "w") as f:
            f.write(text)
        link = os.path.join(data, "examples")
        if not os.path.lexists(link):
            os.symlink(os.path.join(REPO, "examples"), link)
        print("making the 10^5-replicate run ...", file=sys.stderr)
        subprocess.run([binary, "big.txt"], cwd=data, check=True, stdout=subprocess.DEVNULL)
    table = os.path.join(data, "table.tsv")
    if "table" in only:
        make_table(binary, data)
    return run, table


def make_table(binary, data):
    os.makedirs(data, exist_ok=True)
    table = os.path.join(data, "table.tsv")
    if not os.path.exists(table):
        print("making the 10^5-row table ...", file=sys.stderr)
        study = os.path.join(REPO, "abc", "study")
        subprocess.run([binary, "--table", os.path.join(study, "priors.txt"),
                        os.path.join(study, "template.txt"), "--simulations", "100000",
                        "--seed", "7", "--threads", str(min(4, os.cpu_count() or 1)),
                        "--output", table], check=True, stdout=subprocess.DEVNULL)
    return table


def files_mib(names):
    return sum(os.path.getsize(n) for n in names if os.path.exists(n)) / 2 ** 20


def measure(command, repeat):
    rows = []
    for _ in range(repeat):
        out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
        rows.append([float(x) for x in out.split()])
    return [statistics.median(r[k] for r in rows) for k in range(3)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build-bench")
    ap.add_argument("--data", default=None, help="where the run and table are made (default BUILD/loader-data)")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--only", action="append", choices=("python", "r", "table"),
                    help="time only this reader (may be given more than once)")
    ap.add_argument("--abc", default=os.path.join(REPO, "abc", "abc.R"),
                    help="the abc/abc.R whose abc_read_table is timed (default this checkout's)")
    ap.add_argument("--package", default=os.path.join(REPO, "python"),
                    help="the folder holding the Python package tarnwick that is timed (default this checkout's)")
    a = ap.parse_args()
    only = set(a.only or ("python", "r", "table"))
    binary = os.path.abspath(os.path.join(a.build, "Tarnwick"))  # the run is made in --data
    run, table = make_data(binary, a.data or os.path.join(a.build, "loader-data"), only)
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    run_files = files_mib([run + s for s in ("_output.txt", "_Dfile.txt", "_founder.txt", "_Gfile.txt")])
    with tempfile.TemporaryDirectory() as tmp:
        scripts = {}
        for name, text in (("loader.R", R_LOADER), ("table.R", R_TABLE)):
            scripts[name] = os.path.join(tmp, name)
            with open(scripts[name], "w") as f:
                f.write(text)
        cases = [
            ("python", "Python load", run_files, ["/usr/bin/python3", "-c", PYTHON, os.path.abspath(a.package), run]),
            ("r", "R read_tarnwick", run_files, ["Rscript", scripts["loader.R"], os.path.join(REPO, "R", "R", "tarnwick.R"), run]),
            ("table", "abc_read_table", files_mib([table]), ["Rscript", scripts["table.R"], os.path.abspath(a.abc), table]),
        ]
        print(f"load average {load}; median of {a.repeat} runs; target 1.5 s and 2x the tables' size")
        print("| reader | files MiB | wall s | peak above start MiB | tables MiB | peak / tables |")
        print("|---|---|---|---|---|---|")
        status = 0
        for key, name, size, command in cases:
            if key not in only:
                continue
            wall, peak, tables = measure(command, a.repeat)
            ratio = peak / tables
            print(f"| {name} | {size:.1f} | {wall:.2f} | {peak:.0f} | {tables:.0f} | {ratio:.2f} |")
            status |= wall > 1.5 or ratio > 2
        with open("/proc/loadavg") as f:
            print("load average after:", " ".join(f.read().split()[:3]))
    return 1 if status else 0


if __name__ == "__main__":
    sys.exit(main())
