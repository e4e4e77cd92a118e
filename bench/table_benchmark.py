#!/usr/bin/env python3
"""The table scenario: what a reference table costs against a plain run.

A table of N simulations whose priors fix the template's own values is timed
against a plain run of the template with N replicates (processor time, one
thread): the overhead of drawing, writing and reading a parameter set and of
building the samplers per simulation must stay within 5 %. Then the same
table with T threads against one thread (wall clock): T threads on T free
cores should run at least 0.9 T times as fast. The same again on the ABC
study's template with priors under which the attempts per simulation are
heavy-tailed (bench/table/heavy_priors.txt), where rows finished behind a
slow simulation must not hold the other threads back. Last, the simulations
per core-hour of a table of the study itself (abc/study/). On a shared
machine the scaling figures count the other programs too; the load average
is printed beside them. --jobs bounds the thread counts tried (make bench
passes JOBS), so the scenarios can run beside other work.

Usage: bench/table_benchmark.py [--build DIR] [--simulations N] [--repeat R] [--jobs N]
                                [--no-build]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TEMPLATE = os.path.join(HERE, "table", "template.txt")
PRIORS = os.path.join(HERE, "table", "priors.txt")
HEAVY_PRIORS = os.path.join(HERE, "table", "heavy_priors.txt")
STUDY_TEMPLATE = os.path.join(ROOT, "abc", "study", "template.txt")
STUDY_PRIORS = os.path.join(ROOT, "abc", "study", "priors.txt")
HEAVY_SIMULATIONS = 2000
STUDY_SIMULATIONS = 2000
OVERHEAD_TARGET = 1.05
SCALING_TARGET = 0.9
CORE_HOUR_TARGET = 4e6
# The study statistics (--statistics study) on the ABC study's template.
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


def attempts_summary(table_file):
    """The top 1 %'s share of all attempts and the (attempts, id) of the rows
    with the most, most first."""
    with open(table_file) as f:
        rows = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")]
    header, rows = rows[0], rows[1:]
    tries = header.index("numberoftries")
    counts = [(int(r[tries]) if r[tries] != "nan" else 0, int(r[0])) for r in rows]
    counts.sort(reverse=True)
    total = sum(c for c, _ in counts) or 1
    top = sum(c for c, _ in counts[:max(1, len(counts) // 100)])
    return top / total, counts


def scaling(table, workdir, repeat, cores, label):
    """Wall-clock speed-up of 2, 4, 8 threads (up to `cores`) against one;
    whether every table was the one-thread table and met the target. Each
    speed-up is the median over interleaved pairs (one thread, then T): the
    machine's speed moves by more than a third within minutes, so a
    one-thread time taken apart from the T-thread ones would measure that."""
    pairs = max(repeat, 5)
    single_runs = [timed(table, workdir)[0]]
    with open(os.path.join(workdir, "table.tsv")) as f:
        reference = f.read()
    failed = False
    results = []
    for t in [t for t in (2, 4, 8) if t <= cores]:
        load = os.getloadavg()[0]
        ratios = []
        differs = False
        for _ in range(pairs):
            one = timed(table, workdir)[0]
            single_runs.append(one)
            many = timed(table + ["--threads", str(t)], workdir)[0]
            with open(os.path.join(workdir, "table.tsv")) as f:
                differs = differs or f.read() != reference
            ratios.append(one / many)
        results.append((t, statistics.median(ratios), min(ratios), max(ratios), load, differs))
    single = min(single_runs)
    print("%s, 1 thread: %.3f s (best of %d)" % (label, single, len(single_runs)))
    for t, speedup, low, high, load, differs in results:
        if differs:
            print("  %d threads: the table differs from the one-thread table" % t)
            failed = True
        ok = speedup >= SCALING_TARGET * t
        failed = failed or not ok
        print("  %d threads: speed-up %.2f = %.2f x N (median of %d pairs, %.2f to %.2f; "
              "target >= %.1f x N: %s; load %.1f)"
              % (t, speedup, speedup / t, pairs, low, high, SCALING_TARGET, "ok" if ok else "MISS",
                 load))
    return single, failed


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
        print("thread scaling (wall clock; load average %.1f on %d cores before the runs):" % (
            os.getloadavg()[0], os.cpu_count() or 1))
        _, missed = scaling(table, workdir, args.repeat, cores, "table of bench/table/")
        failed = failed or missed

        heavy = [binary, "--table", HEAVY_PRIORS, STUDY_TEMPLATE, "--simulations",
                 str(HEAVY_SIMULATIONS), "--seed", "1", "--output", "table.tsv"]
        single, missed = scaling(heavy, workdir, args.repeat, cores,
                                 "heavy-tailed attempts (%d simulations of the study's template, "
                                 "bench/table/heavy_priors.txt)" % HEAVY_SIMULATIONS)
        failed = failed or missed
        share, counts = attempts_summary(os.path.join(workdir, "table.tsv"))
        print("  top 1 %% of simulations: %.0f %% of all attempts" % (100 * share))
        # A simulation runs on one thread and starts only after those before it
        # have started: with the others' work spread evenly, simulation k alone
        # taking t bounds the wall clock on T threads below by about
        # (k - 1) / n * (one-thread time) / T + t.
        for most, most_id in counts[:2]:
            with open(os.path.join(workdir, "slow.txt"), "w") as f:
                subprocess.run([binary, "--table-row", str(most_id), HEAVY_PRIORS, STUDY_TEMPLATE,
                                "--seed", "1"], cwd=workdir, check=True, stdout=f)
            alone = min(timed([binary, "slow.txt"], workdir)[0] for _ in range(args.repeat))
            bounds = ", ".join(
                "%d threads %.1f" % (t, single / ((most_id - 1) / HEAVY_SIMULATIONS * single / t
                                                   + alone))
                for t in (2, 4, 8) if t <= cores)
            print("  simulation %d: %d attempts, %.3f s alone; speed-up at most about %s" % (
                most_id, most, alone, bounds))

        study = [binary, "--table", STUDY_PRIORS, STUDY_TEMPLATE, "--simulations",
                 str(STUDY_SIMULATIONS), "--seed", "1", "--output", "table.tsv"]
        load = os.getloadavg()[0]
        cpu = min(timed(study, workdir)[1] for _ in range(args.repeat))
        per_hour = STUDY_SIMULATIONS / cpu * 3600
        ok = per_hour >= CORE_HOUR_TARGET
        failed = failed or not ok
        print("ABC study (abc/study/, %d simulations, 1 thread): %.3f s cpu, %.2f million "
              "simulations per core-hour (target >= %.0f million: %s; load %.1f)" % (
                  STUDY_SIMULATIONS, cpu, per_hour / 1e6, CORE_HOUR_TARGET / 1e6,
                  "ok" if ok else "MISS", load))
        failed = study_cost(binary, workdir, n, args.repeat) or failed
    finally:
        shutil.rmtree(workdir)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
