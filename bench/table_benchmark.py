#!/usr/bin/env python3
"""The table scenario: what a reference table costs against a plain run.

A table of N simulations whose priors fix the template's own values is timed
against a plain run of the template with N replicates (processor time, one
thread): the overhead of drawing, writing and reading a parameter set and of
building the samplers per simulation must stay within 10 %. Then the same
table with T threads against one thread (wall clock): T threads on T free
cores should run at least 0.8 T times as fast. On a shared machine the
scaling figure counts the other programs too; the load average is printed
beside it. --jobs bounds the thread counts tried (make bench passes JOBS), so
the scenario can run beside other work.

Usage: bench/table_benchmark.py [--build DIR] [--simulations N] [--repeat R] [--jobs N]
                                [--no-build]
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TEMPLATE = os.path.join(HERE, "table", "template.txt")
PRIORS = os.path.join(HERE, "table", "priors.txt")
OVERHEAD_TARGET = 1.10
SCALING_TARGET = 0.8
# The study statistics (--statistics study) on the ABC study's template.
STUDY_PRIORS = os.path.join(ROOT, "abc", "study", "priors.txt")
STUDY_TEMPLATE = os.path.join(ROOT, "abc", "study", "template.txt")
STUDY_TARGET = 1.20


def build(build_dir):
    configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"]
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        configure.append("-DTARNWICK_TESTS=OFF")
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", "2", "--target", "Tarnwick"], check=True,
                   stdout=subprocess.DEVNULL)


def timed(command, workdir):
    """Wall and processor seconds (user + system) of one command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, cwd=workdir, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def study_cost(binary, workdir, n, repeat):
    """Processor time of a table of the ABC study with the study statistics over
    that of the same table without them, on the study's template (9 loci, the
    target) and with 30 loci (shown). Returns whether the target is missed."""
    with open(STUDY_TEMPLATE) as f:
        lines = f.read().split("\n")
    thirty = os.path.join(workdir, "study30.txt")
    with open(thirty, "w") as f:
        f.write("\n".join("30 loci" if l.startswith("9 loci") else l for l in lines))
    print("study statistics: %d simulations of the ABC study (abc/study/), best of %d" % (n, repeat))
    missed = False
    for name, template in (("9 loci (the template)", STUDY_TEMPLATE), ("30 loci", thirty)):
        command = [binary, "--table", STUDY_PRIORS, template, "--simulations", str(n), "--seed",
                   "1", "--output", "study.tsv"]
        plain, study = [], []
        for _ in range(repeat):  # interleaved, so both see the same load
            plain.append(timed(command, workdir)[1])
            study.append(timed(command + ["--statistics", "study"], workdir)[1])
        ratio = min(study) / min(plain)
        ok = ratio <= STUDY_TARGET
        if template == STUDY_TEMPLATE:
            missed = not ok
        print("  %-22s cpu %.3f s -> %.3f s: %.3f%s" % (
            name, min(plain), min(study), ratio,
            " (target <= %.2f: %s)" % (STUDY_TARGET, "ok" if ok else "MISS")
            if template == STUDY_TEMPLATE else ""))
    return missed


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    ap.add_argument("--simulations", type=int, default=4000)
    ap.add_argument("--repeat", type=int, default=3, help="runs of each (best kept)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                    help="cores the scenario may use: no more threads than this (default: all)")
    ap.add_argument("--no-build", action="store_true")
    args = ap.parse_args()
    if args.jobs < 1:
        ap.error("--jobs must be at least 1")
    if not args.no_build:
        build(args.build)
    binary = os.path.join(os.path.abspath(args.build), "Tarnwick")
    n = args.simulations
    workdir = tempfile.mkdtemp(prefix="tarnwick-table-bench-")
    try:
        with open(TEMPLATE) as f:
            lines = f.read().split("\n")
        lines[3] = "%d replicates" % n
        # Three seeds each: the work of one seed's trajectories differs by a few
        # per cent from another's, so a single pair would measure the seeds.
        seeds = (1, 2, 3)
        plain_files = []
        for s in seeds:
            lines[1] = "n %d seed" % s
            plain_files.append(os.path.join(workdir, "plain%d.txt" % s))
            with open(plain_files[-1], "w") as f:
                f.write("\n".join(lines))

        def table_command(seed):
            return [binary, "--table", PRIORS, TEMPLATE, "--simulations", str(n), "--seed",
                    str(seed), "--output", "table.tsv"]

        table = table_command(1)
        plain_runs = [[], [], []]
        table_runs = [[], [], []]
        # Interleaved, so both see the same load.
        for _ in range(args.repeat):
            for k, s in enumerate(seeds):
                plain_runs[k].append(timed([binary, plain_files[k]], workdir))
                table_runs[k].append(timed(table_command(s), workdir))
        best = lambda runs: min(runs, key=lambda t: t[1])
        plain = [sum(best(r)[i] for r in plain_runs) / len(seeds) for i in (0, 1)]
        one = [sum(best(r)[i] for r in table_runs) / len(seeds) for i in (0, 1)]
        overhead = one[1] / plain[1]
        failed = overhead > OVERHEAD_TARGET
        print("table scenario: %d simulations (bench/table/), mean over seeds %s of the best of %d"
              % (n, "/".join(map(str, seeds)), args.repeat))
        print("%-28s %8s %8s" % ("", "wall s", "cpu s"))
        print("%-28s %8.3f %8.3f" % ("plain run, %d replicates" % n, plain[0], plain[1]))
        print("%-28s %8.3f %8.3f" % ("table, 1 thread", one[0], one[1]))
        print("one-core overhead: table cpu / plain cpu = %.3f (target <= %.2f: %s)" % (
            overhead, OVERHEAD_TARGET, "ok" if not failed else "MISS"))
        cores = min(8, args.jobs)
        single = min(timed(table, workdir)[0] for _ in range(args.repeat))
        with open(os.path.join(workdir, "table.tsv")) as f:
            reference = f.read()
        threads = [t for t in (2, 4, 8) if t <= cores]
        print("thread scaling (wall clock; --threads up to %d; load average %.1f on %d cores "
              "before the runs):" % (cores, os.getloadavg()[0], os.cpu_count() or 1))
        for t in threads:
            wall = min(timed(table + ["--threads", str(t)], workdir)[0] for _ in range(args.repeat))
            with open(os.path.join(workdir, "table.tsv")) as f:
                text = f.read()
            if text != reference:
                print("  %d threads: the table differs from the one-thread table" % t)
                failed = True
            speedup = single / wall
            ok = speedup >= SCALING_TARGET * t
            failed = failed or not ok
            print("  %d threads: %.3f s, speed-up %.2f = %.2f x N (target >= %.1f x N: %s)" % (
                t, wall, speedup, speedup / t, SCALING_TARGET, "ok" if ok else "MISS"))
        failed = study_cost(binary, workdir, n, args.repeat) or failed
    finally:
        shutil.rmtree(workdir)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
