#!/usr/bin/env python3
"""Times whole runs of Tarnwick on scenarios that stress different stages.

For each scenario in bench/scenarios/ it reports replicates per second, peak
memory, the number of random-stream outputs the run consumed (read from the
run record, basename_run.txt), the time the generator alone needs for that
many outputs (bench/engine_floor) and the run's time as a multiple of that
floor. Each scenario also runs with four times the replicates, to show that
peak memory does not grow with their number.

Each of --repeat runs (at least five) is followed by the floor for its
outputs, so the two see the same load; the multiple shown is the median of
the runs' multiples, and the times are medians too. The multiple compares
processor times (user + system), which the other programs on a shared
machine disturb far less than the wall clock; both are shown.

Two scenarios differ only in their number of linked loci (10 and 80 on one
chromosome): the time per generator output of the second over that of the
first, and the peak memory the 70 more loci add per node of their trees
(per traced lineage-locus), are printed below the table. Four scenarios
differ only in their sample (500, 1000, 2000 and 4000 sampled individuals):
the processor time of each over that of the one before, per doubling of the
sample, is printed too; work in n log n keeps it near 2. The exit status is
1 when a target is missed, the linked loci cost more than the target per
output, a doubling of the sample costs more than its target, or peak memory
grows with the replicates.

Usage: bench/run_benchmarks.py [--build DIR] [--repeat N] [--no-build] [scenario ...]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Targets: run time as a multiple of the generator floor.
TARGETS = {"forward_g": 2.5, "forward_e": 3, "genealogy": 3, "spectrum": 4}
# Targets: peak memory in MiB.
MEMORY_TARGETS = {"memory_1000": 20}
# The 80-locus scenario's time per output over the 10-locus one's.
LINKED = ("linked_10", "linked_80")
LINKED_TARGET = 1.2
# The sample doubled from one scenario to the next: processor time per doubling.
SCALING = ("samples_500", "samples_1000", "samples_2000", "samples_4000")
SCALING_TARGET = 2.2

# Peak memory with four times the replicates may exceed the first run's by
# this much (allocator slack, a larger output file buffer) and still be flat.
MEMORY_SLACK = 1.10
MEMORY_SLACK_KIB = 2048


def build(build_dir):
    configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release"]
    # A new folder gets no test suite; an existing one keeps its choice.
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        configure.append("-DTARNWICK_TESTS=OFF")
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j", "2", "--target", "Tarnwick",
                    "engine_floor"], check=True, stdout=subprocess.DEVNULL)


def scenario_lines(text):
    return text.split("\n")


def with_replicates(text, replicates):
    # The replicates entry is the fourth line of a parameter file.
    lines = scenario_lines(text)
    lines[3] = "%d replicates" % replicates
    return "\n".join(lines)


def run_once(binary, scenario_text, workdir):
    """Runs one parameter file; returns wall seconds, CPU seconds, peak KiB, outputs."""
    path = os.path.join(workdir, "scenario.txt")
    with open(path, "w") as f:
        f.write(scenario_text)
    # GNU time measures the peak: the peak a parent sees through wait4 would
    # include this Python process, copied by fork before the program starts.
    # Processor time comes from wait4 on GNU time, which has waited for the
    # program: it holds the program's time (and the little GNU time takes).
    measured = os.path.join(workdir, "time.txt")
    start = time.perf_counter()
    proc = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", measured, binary, path], cwd=workdir,
                            stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        raise RuntimeError("%s failed with status %d" % (binary, code))
    with open(measured) as f:
        peak_kib = f.read().split()[-1]
    basename = scenario_lines(scenario_text)[2].split()[0]
    with open(os.path.join(workdir, basename + "_run.txt")) as f:
        record = f.read()
    match = re.search(r"^engine outputs: (\d+)$", record, re.M)
    if not match:
        raise RuntimeError("no engine outputs line in " + basename + "_run.txt")
    return seconds, usage.ru_utime + usage.ru_stime, int(peak_kib), int(match.group(1))


def floor_seconds(floor_binary, outputs):
    """Wall and processor seconds the generator alone needs for `outputs` outputs."""
    out = subprocess.run([floor_binary, str(outputs)], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), float(out[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--repeat", type=int, default=5,
                        help="runs per scenario, at least 5 (the median is kept)")
    parser.add_argument("--no-build", action="store_true", help="use the binaries as they are")
    parser.add_argument("scenarios", nargs="*")
    args = parser.parse_args()
    if args.repeat < 5:
        parser.error("--repeat must be at least 5: a single multiple moves by up to 15%")

    if not args.no_build:
        build(args.build)
    args.build = os.path.abspath(args.build)
    binary = os.path.join(args.build, "Tarnwick")
    floor_binary = os.path.join(args.build, "engine_floor")
    names = args.scenarios or sorted(
        f[:-4] for f in os.listdir(os.path.join(HERE, "scenarios")) if f.endswith(".txt"))

    header = ("scenario", "reps", "wall s", "cpu s", "reps/s", "outputs", "floor s", "floor cpu",
              "x floor", "target", "peak MiB", "4x reps", "memory")
    print("%-11s %5s %7s %7s %8s %11s %8s %9s %7s %8s %8s %8s %6s" % header)
    failed = False
    measured = {}
    for name in names:
        with open(os.path.join(HERE, "scenarios", name + ".txt")) as f:
            text = f.read()
        replicates = int(scenario_lines(text)[3].split()[0])
        workdir = tempfile.mkdtemp(prefix="tarnwick-bench-")
        try:
            # The floor is timed next to each run, so both see the same load.
            runs = []
            floors = []
            for _ in range(args.repeat):
                runs.append(run_once(binary, text, workdir))
                floors.append(floor_seconds(floor_binary, runs[-1][3]))
            outputs = runs[0][3]
            if any(r[3] != outputs for r in runs):
                raise RuntimeError(name + ": the same seed consumed different numbers of outputs")
            rss4_kib = run_once(binary, with_replicates(text, 4 * replicates), workdir)[2]
        finally:
            shutil.rmtree(workdir)
        seconds = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        rss_kib = max(r[2] for r in runs)
        floor = statistics.median(f[0] for f in floors)
        floor_cpu = statistics.median(f[1] for f in floors)
        # Processor time against processor time, run by run: on a shared
        # machine the wall clock of both also counts other programs.
        ratio = statistics.median(r[1] / f[1] for r, f in zip(runs, floors))
        measured[name] = (cpu, outputs, rss_kib)
        target = TARGETS.get(name)
        verdict = "-"
        if target is not None:
            verdict = "<=%g %s" % (target, "ok" if ratio <= target else "MISS")
            failed = failed or not ratio <= target
        memory_target = MEMORY_TARGETS.get(name)
        if memory_target is not None:
            verdict = "<=%dM %s" % (memory_target,
                                    "ok" if rss_kib / 1024.0 <= memory_target else "MISS")
            failed = failed or not rss_kib / 1024.0 <= memory_target
        flat = rss4_kib <= rss_kib * MEMORY_SLACK + MEMORY_SLACK_KIB
        failed = failed or not flat
        print("%-11s %5d %7.3f %7.3f %8.2f %11d %8.4f %9.4f %7.1f %8s %8.1f %8.1f %6s" % (
            name, replicates, seconds, cpu, replicates / seconds, outputs, floor, floor_cpu, ratio,
            verdict, rss_kib / 1024.0, rss4_kib / 1024.0, "flat" if flat else "GROWS"), flush=True)

    if all(n in measured for n in LINKED):
        (cpu10, out10, rss10), (cpu80, out80, rss80) = (measured[n] for n in LINKED)
        per_output = (cpu80 / out80) / (cpu10 / out10)
        ok = per_output <= LINKED_TARGET
        failed = failed or not ok
        print("time per output, 80 linked loci over 10: %.2f (%.2f ns and %.2f ns; target <=%.1f %s)"
              % (per_output, 1e9 * cpu80 / out80, 1e9 * cpu10 / out10, LINKED_TARGET,
                 "ok" if ok else "MISS"))
        # Both trace the same sample: 2S sampled copies, 4S - 1 nodes per locus.
        with open(os.path.join(HERE, "scenarios", LINKED[1] + ".txt")) as f:
            lines = scenario_lines(f.read())
        copies = 2 * sum(int(v) for v in lines[13].split("sample")[0].split())
        nodes = (80 - 10) * (2 * copies - 1)
        print("peak memory per traced lineage-locus: %.0f bytes ((%.1f MiB - %.1f MiB) over %d nodes "
              "of 70 more loci)" % ((rss80 - rss10) * 1024.0 / nodes, rss80 / 1024.0, rss10 / 1024.0,
                                    nodes))
    if all(n in measured for n in SCALING):
        cpus = [measured[n][0] for n in SCALING]
        doublings = [b / a for a, b in zip(cpus, cpus[1:])]
        ok = all(d <= SCALING_TARGET for d in doublings)
        failed = failed or not ok
        print("time per doubling of the sample, %s sampled individuals: %s (target <=%.1f %s)" % (
            "/".join(n.split("_")[1] for n in SCALING), " ".join("%.2f" % d for d in doublings),
            SCALING_TARGET, "ok" if ok else "MISS"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
