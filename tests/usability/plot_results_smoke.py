#!/usr/bin/python3
"""Smoke test of tools/plot_results.py on two small runs.

    plot_results_smoke.py TARNWICK_BINARY SOURCE_DIR

A run with two Allee sets in which most replicates cannot be sampled (rows of
NaN), with --demography-all, and a run of the spectrum model. Checks that the figures are written as
PNG files, that the missing-value counts of columns.tsv agree with the output
file counted here, and that make plots draws the same figures. Exit status 77
(skipped) when numpy or matplotlib is missing.
"""

import os
import subprocess
import sys
import tempfile

try:
    import matplotlib  # noqa: F401
    import numpy  # noqa: F401
except ImportError as missing:
    print("skipped: %s (apt-get install python3-matplotlib python3-numpy)" % missing)
    sys.exit(77)

PNG_MAGIC = b"\x89PNG\r\n\x1a\n"
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text)


def edited(text, replacements):
    for old, new in replacements:
        if old not in text:
            raise SystemExit("fixture: %r not in the example" % old)
        text = text.replace(old, new, 1)
    return text


def run(command, folder):
    done = subprocess.run(command, cwd=folder, capture_output=True, text=True)
    if done.returncode != 0:
        print(done.stdout + done.stderr)
    return done


def missing_counts(output_file):
    """Per column, the "nan" and "-nan" values, counted from the file itself."""
    with open(output_file) as f:
        lines = f.read().splitlines()
    names = lines[0].split()
    counts = dict.fromkeys(names, 0)
    for line in lines[1:]:
        for name, value in zip(names, line.split()):
            counts[name] += value in ("nan", "-nan")
    return counts, len(lines) - 1


def table_counts(tsv):
    """Per column, the summed nan and -nan counts and values of columns.tsv."""
    with open(tsv) as f:
        rows = [line.rstrip("\n").split("\t") for line in f][1:]
    missing, values, sets = {}, {}, {}
    for r in rows:
        missing[r[0]] = missing.get(r[0], 0) + int(r[3]) + int(r[4])
        values[r[0]] = values.get(r[0], 0) + int(r[2])
        sets.setdefault(r[0], []).append(r[1])
    return missing, values, sets


def expect_figures(folder, names):
    for name in names:
        path = os.path.join(folder, name)
        check(os.path.isfile(path), "%s was not written" % path)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                head = f.read(8)
            check(head == PNG_MAGIC, "%s is not a PNG file" % path)
            check(os.path.getsize(path) > 2000, "%s is nearly empty" % path)


def main(binary, source):
    script = os.path.join(source, "tools", "plot_results.py")
    with open(os.path.join(source, "examples", "colonisation.txt")) as f:
        colonisation = f.read()
    with open(os.path.join(source, "examples", "spectrum.txt")) as f:
        spectrum = f.read()
    with tempfile.TemporaryDirectory(prefix="tarnwick_plots_") as folder:
        # Deme 0 gives no sample and deme 1 rarely reaches 40: rows of NaN.
        with open(os.path.join(folder, "nan.txt"), "w") as f:
            f.write(edited(colonisation, [("test file base", "nan file base"),
                                          ("100 replicates", "10 replicates"),
                                          ("10 10 sample sizes", "0 40 sample sizes"),
                                          ("1 retry", "0 retry")]))
        check(run([binary, "--demography-all", "nan.txt"], folder).returncode == 0,
              "the NaN run failed")
        plotted = run([sys.executable, script, "nan"], folder)
        check(plotted.returncode == 0, "plot_results.py failed on the NaN run")
        plots = os.path.join(folder, "nan_plots")
        expect_figures(plots, ["trajectories.png", "founder_sizes.png", "run_columns.png",
                               "summary_statistics.png", "founder_probabilities.png",
                               "trajectories_all_demes.png", "immigrants_all_demes.png"])
        counted, rows = missing_counts(os.path.join(folder, "nan_output.txt"))
        check(rows == 20, "the NaN run wrote %d rows, not 20" % rows)
        check(counted["FST"] > 0, "the NaN run has no NaN rows; the fixture needs another seed")
        tabled, values, sets = table_counts(os.path.join(plots, "columns.tsv"))
        check(tabled == counted, "columns.tsv counts NaN as %s, the file holds %s"
              % (tabled, counted))
        check(all(v == rows for v in values.values()), "columns.tsv does not count every row")
        check(sets["FST"] == ["Allee set 1 (0.1, 0.5, 0)", "Allee set 2 (0.2, 0.5, 0)"],
              "the rows are not split into the two Allee sets: %s" % sets.get("FST"))

        # The same figures through make, into a fresh folder.
        os.rename(plots, plots + ".first")
        made = run(["make", "--no-print-directory", "-C", source, "plots",
                    "RESULTS=" + os.path.join(folder, "nan")], folder)
        check(made.returncode == 0, "make plots failed")
        expect_figures(plots, ["trajectories.png", "summary_statistics.png"])

        # Every column the program writes is named in words with a unit: a run
        # with every column (two chromosomes, per-locus and pairwise values, three demes).
        with open(os.path.join(folder, "all.txt"), "w") as f:
            f.write(edited(colonisation, [("test file base", "all file base"),
                                          ("100 replicates", "2 replicates"),
                                          ("2 demes", "3 demes"),
                                          ("1000 50 carrying", "1000 50 50 carrying"),
                                          ("- 0.05 / 0 - /", "- 0.05 0.05 / 0 - 0 / 0 0 - /"),
                                          ("10 10 sample sizes", "10 10 10 sample sizes"),
                                          ("1 chromosomes", "2 chromosomes"),
                                          ("3 loci", "2 -1 loci"),
                                          ("0.01 0.01 recombination rates on chromosome 0",
                                           "0.01 rate on chromosome 0\n0.01 rate on 1")]))
        check(run([binary, "--allstats", "--pwfst", "all.txt"], folder).returncode == 0,
              "the run with every column failed")
        sys.path.insert(0, os.path.dirname(script))
        import plot_results  # noqa: E402
        for file in ("all_output.txt", "nan_output.txt"):
            with open(os.path.join(folder, file)) as f:
                header = f.readline().split()
            unnamed = [n for n in header if plot_results.describe(n) is None]
            check(not unnamed, "%s: columns without words and unit: %s" % (file, unnamed[:5]))
        check(plot_results.describe("chr1_loc2_H_0")
              == ("Chromosome 1, locus 2: gene diversity of deme 0", "gene diversity (probability)"),
              "a per-locus column: %s" % (plot_results.describe("chr1_loc2_H_0"),))
        check(plot_results.describe("no_such_column") is None, "an unknown name got words")

        with open(os.path.join(folder, "j.txt"), "w") as f:
            f.write(edited(spectrum, [("50 replicates", "4 replicates")]))
        check(run([binary, "j.txt"], folder).returncode == 0, "the spectrum run failed")
        check(run([sys.executable, script, "spectrum"], folder).returncode == 0,
              "plot_results.py failed on the spectrum run")
        expect_figures(os.path.join(folder, "spectrum_plots"), ["spectrum.png", "trajectories.png"])

        absent = run([sys.executable, script, "no_such_run"], folder)
        check(absent.returncode == 2, "a missing output file gave status %d, not 2"
              % absent.returncode)
        check(not os.path.exists(os.path.join(folder, "no_such_run_plots")),
              "a folder of figures was made for a missing run")
    if failures:
        return 1
    print("plot_results.py: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
