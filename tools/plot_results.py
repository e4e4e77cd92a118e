#!/usr/bin/python3
"""Figures of a Tarnwick run.

    plot_results.py [options] BASENAME

BASENAME is the base name of the run's result files, with the folder they are
in (results/test for results/test_output.txt). The figures go to
BASENAME_plots/ (or --out): deme 1's size trajectories from the demography
file (a sample of replicates and their mean), the founder sizes of deme 1 from
the founder file, and a histogram of every column of the output file with the
number of missing values ("nan" and "-nan" alike) in its title (with the
column in words, its unit on the axis): the forward-run
columns, the summary statistics of each chromosome and the founder
probabilities; the per-locus and haplotype columns only with --all-columns;
the spectrum columns of model j as a heat map of their means instead. A run
with --demography-all adds the mean size of, and immigrants into, every
colonised deme by generation (trajectories_all_demes.png,
immigrants_all_demes.png).
columns.tsv in the same folder lists, for every column,
its counts of values, "nan", "-nan" and infinite values and its mean, standard
deviation and range.

Rows come Allee set by Allee set. The replicates of one set are told apart
from the run record (BASENAME_run.txt, which holds the parameter file) or
from --replicates; --pool treats all rows as one set.

Needs numpy and matplotlib (Debian: python3-numpy python3-matplotlib);
run it with /usr/bin/python3 when another python3 comes first on PATH.
Exit status: 0 figures written, 1 wrong usage or missing libraries, 2 the
output file cannot be read.
"""

import argparse
import math
import os
import re
import sys
import textwrap

try:
    import numpy as np
    import matplotlib

    matplotlib.use("Agg")  # files only, no display needed
    import matplotlib.pyplot as plt
    from matplotlib.colors import LogNorm
    from matplotlib.ticker import MaxNLocator
except ImportError as missing:
    sys.stderr.write(
        "plot_results.py needs numpy and matplotlib (%s). On Debian: "
        "apt-get install python3-numpy python3-matplotlib, then run the script "
        "with /usr/bin/python3\n" % missing
    )
    sys.exit(1)

USAGE = 1
CANNOT_OPEN = 2

# The sixteen summary values of a chromosome, in row order; with two or more
# chromosomes each name carries the suffix _c.
SUMMARY_STEMS = (
    "FST Vartotal skewtotal kurttotal num_alleles num_alleles_vardeme "
    "num_alleles_varloci num_alleles_skew Het Het_vardeme Het_varloci Het_skew "
    "Var skew kurt numhap"
).split()
RUN_COLUMN = re.compile(
    r"^(finaldemesize_\d+|lastzero_\d+|tau|numberoftries|finaldensity|prop_occupied|PIBD)$"
)
FOUNDER_COLUMN = re.compile(r"^P_same(founder|foundevent)_\d+$")
SUMMARY_COLUMN = re.compile(r"^(%s)(_(\d+))?$" % "|".join(SUMMARY_STEMS))
LOCUS_COLUMN = re.compile(r"^chr(\d+)_loc(\d+)_")
HAPLOTYPE_COLUMN = re.compile(r"^chr(\d+)_numhap(_\d+|total)$")
SPECTRUM_COLUMN = re.compile(r"^[mv]\d+$")

COLOURS = plt.rcParams["axes.prop_cycle"].by_key()["color"]

# Each column in words, with the unit of its values (docs/result-files.md and
# the README's table of the output file say the same). Allele sizes are
# counted in repeat units (steps) of the stepwise models; under model k they
# are the allele numbers.
_RUN_WORDS = {
    "finaldemesize": ("Size of deme {d} at the end of the forward run", "individuals"),
    "lastzero": ("Last generation in which deme {d} was empty", "generation"),
    "P_samefounder": ("Probability that two copies sampled in deme {d} descend from one founder",
                      "probability"),
    "P_samefoundevent": ("Probability that two copies sampled in deme {d} descend from one "
                         "migration event", "probability"),
}
_SINGLE_WORDS = {
    "tau": ("Generation records of the accepted attempt", "records (generations run + 1)"),
    "numberoftries": ("Attempts needed for the replicate", "attempts"),
    "finaldensity": ("Mean density of demes 1 to D-1 at the end", "size / carrying capacity"),
    "prop_occupied": ("Proportion of demes 1 to D-1 occupied at the end", "proportion of demes"),
    "PIBD": ("Probability of identity by descent in deme 1 (conditioned run)", "probability"),
}
_SUMMARY_WORDS = {
    "FST": ("Fixation index FST, mean over loci", "FST (no unit)"),
    "Vartotal": ("Variance of allele sizes, demes pooled", "squared repeat units"),
    "skewtotal": ("Skewness of allele sizes, demes pooled", "skewness (no unit)"),
    "kurttotal": ("Kurtosis of allele sizes, demes pooled", "kurtosis (no unit)"),
    "num_alleles": ("Number of alleles per deme and locus", "alleles"),
    "num_alleles_vardeme": ("Variance of the number of alleles across demes", "alleles squared"),
    "num_alleles_varloci": ("Variance of the number of alleles across loci", "alleles squared"),
    "num_alleles_skew": ("Skewness of the number of alleles across demes", "skewness (no unit)"),
    "Het": ("Gene diversity (expected heterozygosity), unbiased", "gene diversity (probability)"),
    "Het_vardeme": ("Variance of gene diversity across demes", "gene diversity squared"),
    "Het_varloci": ("Variance of gene diversity across loci", "gene diversity squared"),
    "Het_skew": ("Skewness of gene diversity across demes", "skewness (no unit)"),
    "Var": ("Within-deme variance of allele sizes", "squared repeat units"),
    "skew": ("Within-deme skewness of allele sizes", "skewness (no unit)"),
    "kurt": ("Within-deme kurtosis of allele sizes", "kurtosis (no unit)"),
    "numhap": ("Distinct haplotypes per deme", "haplotypes"),
}
_LOCUS_WORDS = {
    "FST": ("fixation index FST", "FST (no unit)"),
    "Vartotal": ("variance of allele sizes, demes pooled", "squared repeat units"),
    "skewtotal": ("skewness of allele sizes, demes pooled", "skewness (no unit)"),
    "kurttotal": ("kurtosis of allele sizes, demes pooled", "kurtosis (no unit)"),
    "num_alleles": ("number of alleles in deme {d}", "alleles"),
    "H": ("gene diversity of deme {d}", "gene diversity (probability)"),
    "Var": ("variance of allele sizes in deme {d}", "squared repeat units"),
    "skew": ("skewness of allele sizes in deme {d}", "skewness (no unit)"),
    "kurt": ("kurtosis of allele sizes in deme {d}", "kurtosis (no unit)"),
}
_DEME_COLUMN = re.compile(r"^(finaldemesize|lastzero|P_samefounder|P_samefoundevent)_(\d+)$")
_LOCUS_STAT = re.compile(r"^chr(\d+)_loc(\d+)_(?:(num_alleles|H|Var|skew|kurt)_(\d+)|"
                         r"(FST|Vartotal|skewtotal|kurttotal)|pairwiseFST(\d+)_(\d+))$")
_HAPLOTYPES = re.compile(r"^chr(\d+)_numhap(?:_(\d+)|total)$")


def describe(name):
    """(title in words, axis label with unit) of an output column; None for a
    name the program does not write."""
    bare = name.split("#")[0]
    m = _DEME_COLUMN.match(bare)
    if m:
        title, unit = _RUN_WORDS[m.group(1)]
        return title.format(d=m.group(2)), unit
    if bare in _SINGLE_WORDS:
        return _SINGLE_WORDS[bare]
    m = SUMMARY_COLUMN.match(bare)
    if m:
        title, unit = _SUMMARY_WORDS[m.group(1)]
        return title + ("" if m.group(3) is None else ", chromosome " + m.group(3)), unit
    m = _LOCUS_STAT.match(bare)
    if m:
        where = "Chromosome %s, locus %s: " % (m.group(1), m.group(2))
        if m.group(6):
            return where + "pairwise FST of demes %s and %s" % (m.group(6), m.group(7)), \
                "FST (no unit)"
        title, unit = _LOCUS_WORDS[m.group(3) or m.group(5)]
        return where + title.format(d=m.group(4)), unit
    m = _HAPLOTYPES.match(bare)
    if m:
        where = "deme " + m.group(2) if m.group(2) else "the demes pooled"
        return "Chromosome %s: distinct haplotypes in %s" % (m.group(1), where), "haplotypes"
    m = re.match(r"^([mv])(\d+)$", bare)
    if m:
        return ("Expected sites of a spectrum cell" if m.group(1) == "m"
                else "Expected sites plus variance over loci of a spectrum cell"), "sites"
    return None



class Usage(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        sys.stderr.write("plot_results.py: %s\n" % message)
        sys.exit(USAGE)


def warn(text):
    sys.stderr.write("plot_results.py: %s\n" % text)


# ----------------------------------------------------------------------------
# Reading the files


def read_lines(path):
    """The lines of a file without their line ends; None when it does not exist."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\r\n") for line in f]
    except FileNotFoundError:
        return None


class Column:
    """One column of the output file: its values and how many are missing."""

    def __init__(self, name, tokens):
        self.name = name
        text = np.array(tokens, dtype=str)
        self.negnan = text == "-nan"
        values = np.full(len(tokens), np.nan)
        for i, t in enumerate(tokens):
            try:
                values[i] = float(t)
            except ValueError:
                pass  # unreadable text counts as missing, like "nan"
        self.values = values
        self.nan = np.isnan(values) & ~self.negnan
        self.inf = np.isinf(values)

    def part(self, rows):
        sub = Column.__new__(Column)
        sub.name = self.name
        for field in ("values", "negnan", "nan", "inf"):
            setattr(sub, field, getattr(self, field)[rows])
        return sub

    def finite(self):
        return self.values[np.isfinite(self.values)]

    def missing(self):
        return int(self.nan.sum() + self.negnan.sum())


def read_output(path):
    """Header names and one Column per name, from the output file."""
    lines = read_lines(path)
    if lines is None:
        raise OSError("cannot open the output file %s" % path)
    if not lines or not lines[0].strip():
        return [], {}, 0
    names = lines[0].split()
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        tokens = line.split()
        if len(tokens) != len(names):
            warn(
                "%s, line %d: %d values where the header names %d columns; "
                "the row is read as missing values" % (path, number, len(tokens), len(names))
            )
            tokens = ["nan"] * len(names)
        rows.append(tokens)
    columns = {}
    for k, name in enumerate(names):
        if name in columns:
            name = "%s#%d" % (name, k)  # spectrum names repeat from 11 copies on
            names[k] = name
        columns[name] = Column(name, [r[k] for r in rows])
    return names, columns, len(rows)


def read_integer_lines(path):
    """Lists of ints, one per line; None when the file does not exist."""
    lines = read_lines(path)
    if lines is None:
        return None
    result = []
    for number, line in enumerate(lines, start=1):
        try:
            result.append([int(t) for t in line.split()])
        except ValueError:
            warn("%s, line %d is not a list of whole numbers; left out" % (path, number))
            result.append([])
    return result


class ParameterText:
    """Entries 1 to 8 of a parameter file, read by its own rules (the list
    rule counts characters), for the replicates and the Allee sets."""

    NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")
    WHOLE = re.compile(r"[+-]?\d+")

    def __init__(self, text):
        self.text = text.replace("\r\n", "\n")
        self.pos = 0

    def skip_line(self):
        end = self.text.find("\n", self.pos)
        self.pos = len(self.text) if end < 0 else end + 1

    def skip_blanks(self):
        while self.pos < len(self.text) and self.text[self.pos].isspace():
            self.pos += 1

    def token(self, pattern):
        self.skip_blanks()
        m = pattern.match(self.text, self.pos)
        if not m:
            raise ValueError("no number at %d" % self.pos)
        self.pos = m.end()
        return m.group(0)

    def next_char(self):
        if self.pos >= len(self.text):
            raise ValueError("text ends")
        self.pos += 1
        return self.text[self.pos - 1]

    def read(self):
        """(replicates, list of Allee triples)."""
        self.skip_line()
        self.skip_blanks()
        mode = self.next_char()
        if mode == "n":
            self.token(self.WHOLE)
        elif mode == "f":
            self.token(re.compile(r"\S+"))
        self.skip_line()
        self.token(re.compile(r"\S+"))  # base name
        self.skip_line()
        replicates = int(self.token(self.WHOLE))
        self.skip_line()
        demes = int(self.token(self.WHOLE))
        self.skip_line()
        for _ in range(demes):
            self.token(self.WHOLE)
        self.skip_line()
        self.token(self.NUMBER)  # growth rate
        self.skip_line()
        sets, current = [], [float(self.token(self.NUMBER))]
        while True:
            self.next_char()  # the one character after a value
            self.skip_blanks()
            sep = self.next_char()
            if sep == "|" and len(current) < 3:
                current.append(float(self.token(self.NUMBER)))
                continue
            sets.append(tuple(current + [0.0] * (3 - len(current))))
            if sep != "&":
                break
            current = [float(self.token(self.NUMBER))]
        return replicates, sets


def allee_sets_from_record(path):
    """(replicates per set, Allee triples) from a run record, or None."""
    lines = read_lines(path)
    if lines is None:
        return None
    try:
        start = lines.index("parameter file text:")
    except ValueError:
        return None
    try:
        replicates, sets = ParameterText("\n".join(lines[start + 1 :]) + "\n").read()
    except (ValueError, IndexError):
        return None
    for line in lines[:start]:
        m = re.match(r"replicates written: (\d+) of (\d+)$", line)
        if m and int(m.group(2)) != replicates * len(sets):
            return None  # the record does not describe this parameter text
    return replicates, sets


def number_text(v):
    return "%g" % v


def make_groups(rows, args, record_path):
    """(label, index array) for each Allee set, in run order."""
    everything = [("all replicates", np.arange(rows))]
    if args.pool or rows == 0:
        return everything
    if args.replicates is not None:
        size, labels = args.replicates, None
    else:
        found = allee_sets_from_record(record_path)
        if found is None or found[0] <= 0 or len(found[1]) < 2:
            return everything
        size = found[0]
        labels = [
            "Allee set %d (%s)" % (k + 1, ", ".join(number_text(v) for v in s))
            for k, s in enumerate(found[1])
        ]
    groups = []
    for k, first in enumerate(range(0, rows, size)):
        label = labels[k] if labels and k < len(labels) else "Allee set %d" % (k + 1)
        groups.append((label, np.arange(first, min(first + size, rows))))
    return groups if len(groups) > 1 else everything


# ----------------------------------------------------------------------------
# Figures


def bin_edges(values):
    """Bins for the finite values of all sets: one per whole number when the
    values are whole and few, else about the square root of their number, at
    most 40."""
    if values.size == 0:
        return np.array([-0.5, 0.5])
    lo, hi = float(values.min()), float(values.max())
    if lo == hi:
        width = 0.5 if lo == round(lo) else abs(lo) * 0.05 or 0.5
        return np.array([lo - width, lo + width])
    if np.all(values == np.round(values)) and hi - lo <= 1e6:
        width = max(1.0, math.ceil((hi - lo + 1) / 40))  # whole numbers share no bin edge
        return np.arange(lo - 0.5, hi + width + 0.5, width)
    # A count from the number of values alone: width-based rules give
    # billions of bins when nearly all values are equal and one differs by 1e-17.
    return np.linspace(lo, hi, min(40, max(5, math.ceil(math.sqrt(values.size)))) + 1)


def missing_text(column):
    parts = ["NaN %d" % column.missing()]
    if column.inf.any():
        parts.append("inf %d" % int(column.inf.sum()))
    return ", ".join(parts)


def grouped_hist(ax, parts, edges, labels):
    """One histogram per Allee set, side by side in each bin so that equal
    counts stay visible."""
    colours = [COLOURS[k % len(COLOURS)] for k in range(len(parts))]
    if len(parts) == 1:
        ax.hist(parts[0], bins=edges, color=colours[0], label=labels[0])
    else:
        ax.hist(parts, bins=edges, color=colours, label=labels)


def histogram_panel(ax, column, groups):
    finite = column.finite()
    edges = bin_edges(finite)
    grouped_hist(ax, [column.part(rows).finite() for _, rows in groups], edges,
                 [label for label, _ in groups])
    words, unit = describe(column.name) or (column.name, "value")
    title = "%s\n%s\n%s of %d" % (textwrap.fill(words, 44), column.name, missing_text(column),
                                  len(column.values))
    if len(groups) > 1 and column.missing():
        title += " (%s)" % ", ".join(str(column.part(rows).missing()) for _, rows in groups)
    ax.set_title(title, fontsize=8, linespacing=1.4)
    ax.set_xlabel(unit, fontsize=8)
    ax.set_ylabel("replicates", fontsize=8)
    note = None
    if finite.size == 0:
        note = "no finite values"
    elif finite.min() == finite.max():
        note = "every value is %s" % number_text(finite[0])
    if note:
        ax.text(0.5, 0.5, note, ha="center", va="center", transform=ax.transAxes, fontsize=9,
                bbox=dict(facecolor="white", edgecolor="0.8"))
    ax.tick_params(labelsize=7)


def figure_top(fig, title, handles, labels, height):
    """Title, and the legend of the Allee sets below it; returns the part of
    the figure height left for the panels."""
    fig.suptitle(title, fontsize=11, x=0.02, ha="left", y=1 - 0.1 / height, va="top")
    reserved = 0.45
    if len(labels) > 1:
        across = min(len(labels), 3)
        fig.legend(handles, labels, loc="upper center", ncol=across, fontsize=8, frameon=False,
                   bbox_to_anchor=(0.5, 1 - 0.38 / height))
        reserved += 0.25 * math.ceil(len(labels) / across)
    return 1 - reserved / height


def histogram_figure(path, title, columns, groups):
    n = len(columns)
    across = min(4, n)
    down = int(math.ceil(n / across))
    height = 3.4 * down + 0.7
    fig, axes = plt.subplots(down, across, figsize=(3.3 * across + 0.4, height), squeeze=False)
    for ax, column in zip(axes.flat, columns):
        histogram_panel(ax, column, groups)
    for ax in list(axes.flat)[n:]:
        ax.set_visible(False)
    if len(groups) > 1 and any(c.missing() for c in columns):
        title += "; NaN per Allee set in brackets"
    handles, labels = axes.flat[0].get_legend_handles_labels()
    top = figure_top(fig, title, handles, labels, height)
    fig.tight_layout(rect=(0, 0, 1, top))
    fig.savefig(path, dpi=90)
    plt.close(fig)


def trajectories_figure(path, lines, groups, sample):
    fig, axes = plt.subplots(len(groups), 1, figsize=(8, 3.2 * len(groups) + 0.4),
                             squeeze=False, sharex=True)
    for ax, (label, rows) in zip(axes[:, 0], groups):
        mine = [lines[i] for i in rows if i < len(lines) and lines[i]]
        if not mine:
            ax.text(0.5, 0.5, "no demography lines", ha="center", transform=ax.transAxes)
            continue
        longest = max(len(l) for l in mine)
        ragged = any(len(l) != longest for l in mine)
        shown = sorted(set(np.linspace(0, len(mine) - 1, min(sample, len(mine))).astype(int)))
        for i in shown:
            ax.plot(range(len(mine[i])), mine[i], color="0.6", linewidth=0.7)
        table = np.full((len(mine), longest), np.nan)
        for i, l in enumerate(mine):
            table[i, : len(l)] = l
        mean = np.nanmean(table, axis=0)
        ax.plot(range(longest), mean, color=COLOURS[0], linewidth=2.2,
                label="mean of %d replicates%s" % (len(mine),
                                                   " reaching the generation" if ragged else ""))
        ax.plot([], [], color="0.6", linewidth=0.7, label="%d replicates shown" % len(shown))
        ax.set_title(label, fontsize=10)
        ax.set_ylabel("size of deme 1 (individuals)")
        ax.legend(fontsize=8, loc="best")
    axes[-1, 0].xaxis.set_major_locator(MaxNLocator(integer=True))
    axes[-1, 0].set_xlabel("generation (record 0 is the initial state)")
    fig.suptitle("Deme 1 size trajectories", fontsize=11)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def founder_figure(path, lines, groups):
    """First arrival in deme 1 (the founding propagule) and, when deme 1 got
    later immigrants too, all immigrants of the run."""
    first = np.array([next((v for v in l if v != 0), 0) for l in lines], dtype=float)
    total = np.array([sum(l) for l in lines], dtype=float)
    panels = [("founding propagule: first arrival in deme 1", first)]
    if np.any(total != first):
        panels.append(("all immigrants into deme 1 over the run", total))
    fig, axes = plt.subplots(1, len(panels), figsize=(5.2 * len(panels), 3.6), squeeze=False)
    several = len(groups) > 1
    for ax, (title, data) in zip(axes[0], panels):
        founded = data[data > 0]
        edges = bin_edges(founded)
        parts, labels = [], []
        for label, rows in groups:
            part = data[rows[rows < len(data)]]
            parts.append(part[part > 0])
            labels.append(("%s: " % label if several else "")
                          + "%d without any immigrant" % int(np.sum(part == 0)))
        grouped_hist(ax, parts, edges, labels)
        if founded.size and founded.min() == founded.max():
            ax.text(0.5, 0.5, "every founding propagule: %s" % number_text(founded[0]),
                    ha="center", va="center", transform=ax.transAxes, fontsize=9,
                    bbox=dict(facecolor="white", edgecolor="0.8"))
        ax.set_title(title, fontsize=10)
        ax.set_xlabel("immigrants (individuals)")
        ax.xaxis.set_major_locator(MaxNLocator(integer=True))
        ax.set_ylabel("replicates")
        ax.legend(fontsize=7, loc="best")
    fig.suptitle("Founder sizes of deme 1 (%d replicates)" % len(lines), fontsize=11)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


DEMOGRAPHY_ALL = "demography of every colonised deme:"
MOST_DEME_PANELS = 12


def demography_all_written(record_path):
    """Whether the run record says the run wrote the files of every colonised deme."""
    lines = read_lines(record_path) or []
    return any(line.startswith(DEMOGRAPHY_ALL) for line in lines)


def every_deme_figure(path, lines, colonised, groups, title, ylabel, cumulative):
    """One panel per colonised deme (the first MOST_DEME_PANELS): per Allee set the mean
    over replicates by generation, of the sizes or of the immigrants summed up to then."""
    shown = min(colonised, MOST_DEME_PANELS)
    across = min(3, shown)
    down = int(math.ceil(shown / across))
    fig, axes = plt.subplots(down, across, figsize=(4.2 * across, 3.0 * down + 0.8),
                             squeeze=False, sharex=True)
    for d in range(shown):
        ax = axes.flat[d]
        for k, (label, rows) in enumerate(groups):
            series = [np.array(lines[i][d::colonised], dtype=float) for i in rows
                      if i < len(lines) and lines[i]]
            if not series:
                continue
            if cumulative:
                series = [np.cumsum(s) for s in series]
            table = np.full((len(series), max(len(s) for s in series)), np.nan)
            for i, s in enumerate(series):
                table[i, :len(s)] = s
            start = 1 if cumulative else 0  # founder lines start at generation 1
            ax.plot(np.arange(table.shape[1]) + start, np.nanmean(table, axis=0),
                    color=COLOURS[k % len(COLOURS)], linewidth=1.6, label=label)
        ax.set_title("deme %d" % (d + 1), fontsize=9)
        ax.tick_params(labelsize=7)
        if d % across == 0:
            ax.set_ylabel(ylabel, fontsize=8)
    for ax in list(axes.flat)[shown:]:
        ax.set_visible(False)
    for ax in axes[-1]:
        ax.set_xlabel("generation", fontsize=8)
        ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    note = "" if shown == colonised else " (the first %d of %d colonised demes)" % (shown, colonised)
    handles, labels = axes.flat[0].get_legend_handles_labels()
    height = 3.0 * down + 0.8
    top = figure_top(fig, title + note, handles, labels if len(labels) > 1 else [], height)
    fig.tight_layout(rect=(0, 0, 1, top))
    fig.savefig(path, dpi=90)
    plt.close(fig)


def spectrum_shape(names):
    """(rows, cols) of the spectrum whose m-column names are `names`, i.e.
    m followed by i and j back to back, i outer; None when no shape fits."""
    fits = []
    count = len(names)
    for a in range(1, count + 1):
        if count % a:
            continue
        b = count // a
        if ["m%d%d" % (i, j) for i in range(a) for j in range(b)] == names:
            fits.append((a, b))
    return fits[0] if len(fits) == 1 else None


def spectrum_figure(path, columns, names, groups):
    """Mean expected spectrum per Allee set as a heat map."""
    means = [n for n in names if n.startswith("m")]
    shape = spectrum_shape([n.split("#")[0] for n in means])
    if shape is None:
        return False
    fig, axes = plt.subplots(1, len(groups), figsize=(4.8 * len(groups), 4.2), squeeze=False)
    for ax, (label, rows) in zip(axes[0], groups):
        cells = np.array([
            np.nanmean(v) if np.any(np.isfinite(v := columns[n].values[rows])) else np.nan
            for n in means
        ]).reshape(shape)
        positive = cells[np.isfinite(cells) & (cells > 0)]
        shown = np.ma.masked_where(~(np.isfinite(cells) & (cells > 0)), cells)
        norm = LogNorm(positive.min(), positive.max()) if positive.size else None
        image = ax.imshow(shown, origin="lower", norm=norm, cmap="viridis", aspect="auto")
        fig.colorbar(image, ax=ax, fraction=0.046).set_label("expected number of sites")
        ax.set_xlabel("derived copies in deme 1's sample (j)")
        ax.set_ylabel("derived copies in deme 0's sample (i)")
        ax.set_title("%s\nmean of m over %d replicates" % (label, len(rows)), fontsize=9)
    fig.suptitle("Expected joint site frequency spectrum", fontsize=11)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)
    return True


def write_table(path, names, columns, groups):
    with open(path, "w", encoding="utf-8") as out:
        out.write("column\tset\tvalues\tnan\t-nan\tinf\tmean\tsd\tmin\tmax\n")
        for name in names:
            for label, rows in groups:
                part = columns[name].part(rows)
                v = part.finite()
                stats = (
                    ["%.6g" % v.mean(), "%.6g" % (v.std(ddof=1) if v.size > 1 else float("nan")),
                     "%.6g" % v.min(), "%.6g" % v.max()]
                    if v.size else ["nan"] * 4
                )
                out.write("\t".join([name, label, str(len(part.values)),
                                     str(int(part.nan.sum())), str(int(part.negnan.sum())),
                                     str(int(part.inf.sum()))] + stats) + "\n")


# ----------------------------------------------------------------------------


def main(argv):
    parser = Usage(
        prog="plot_results.py",
        description="Figures of a Tarnwick run from its result files.",
        epilog="Example: plot_results.py results/test (reads results/test_output.txt, "
               "_founder.txt, _Dfile.txt and _run.txt; writes results/test_plots/).",
    )
    parser.add_argument("basename", help="base name of the result files, with their folder")
    parser.add_argument("--out", help="folder for the figures (default: BASENAME_plots)")
    parser.add_argument("--replicates", type=int, metavar="N",
                        help="replicates per Allee set: rows are split into sets of N "
                             "(default: read from BASENAME_run.txt)")
    parser.add_argument("--pool", action="store_true", help="treat all rows as one set")
    parser.add_argument("--sample", type=int, default=20, metavar="K",
                        help="trajectories drawn per set (default 20)")
    parser.add_argument("--all-columns", action="store_true",
                        help="also one figure per locus for the per-locus columns")
    args = parser.parse_args(argv)
    if args.replicates is not None and args.replicates < 1:
        parser.error("--replicates needs a number of at least 1")
    if args.sample < 0:
        parser.error("--sample must not be negative")

    base = args.basename
    out = args.out or base + "_plots"
    try:
        names, columns, rows = read_output(base + "_output.txt")
    except OSError as e:
        warn("%s: %s" % (e, getattr(e, "strerror", None) or "no such file"))
        return CANNOT_OPEN
    os.makedirs(out, exist_ok=True)
    groups = make_groups(rows, args, base + "_run.txt")
    written = []

    def done(name):
        written.append(os.path.join(out, name))

    demography = read_integer_lines(base + "_Dfile.txt")
    if demography:
        trajectories_figure(os.path.join(out, "trajectories.png"), demography, groups,
                            args.sample)
        done("trajectories.png")
        if len(demography) != rows:
            warn("the demography file has %d lines, the output file %d rows"
                 % (len(demography), rows))
    else:
        print("no demography lines (the program may be built with "
              "TARNWICK_PRINTDEMOGRAPHY=OFF): no trajectories figure")

    if demography_all_written(base + "_run.txt"):
        # --demography-all: the sizes of, and arrivals in, demes 1 .. D-1 side by side
        names_first = read_lines(base + "_output.txt") or [""]
        colonised = sum(1 for n in names_first[0].split() if n.startswith("finaldemesize_")) - 1
        sizes = read_integer_lines(base + "_Dfile_all.txt")
        arrivals = read_integer_lines(base + "_founder_all.txt")
        if sizes and colonised >= 1:
            every_deme_figure(os.path.join(out, "trajectories_all_demes.png"), sizes, colonised,
                              groups, "Mean size of every colonised deme", "individuals", False)
            done("trajectories_all_demes.png")
        if arrivals and colonised >= 1 and any(len(l) > 1 for l in arrivals):
            every_deme_figure(os.path.join(out, "immigrants_all_demes.png"), arrivals, colonised,
                              groups, "Mean immigrants into every colonised deme, summed up to "
                              "each generation", "immigrants (individuals)", True)
            done("immigrants_all_demes.png")

    founders = read_integer_lines(base + "_founder.txt")
    if founders:
        founder_figure(os.path.join(out, "founder_sizes.png"), founders, groups)
        done("founder_sizes.png")
    else:
        print("no founder lines: no founder figure")

    if rows == 0:
        print("the output file holds no rows: no column figures")
    else:
        kinds = {"run": [], "founder": [], "spectrum": [], "other": []}
        summaries, loci, haplotypes = {}, {}, {}
        for name in names:
            bare = name.split("#")[0]
            if RUN_COLUMN.match(bare):
                kinds["run"].append(name)
            elif FOUNDER_COLUMN.match(bare):
                kinds["founder"].append(name)
            elif SPECTRUM_COLUMN.match(bare):
                kinds["spectrum"].append(name)
            elif SUMMARY_COLUMN.match(bare):
                summaries.setdefault(SUMMARY_COLUMN.match(bare).group(3), []).append(name)
            elif HAPLOTYPE_COLUMN.match(bare):
                haplotypes.setdefault(HAPLOTYPE_COLUMN.match(bare).group(1), []).append(name)
            elif LOCUS_COLUMN.match(bare):
                m = LOCUS_COLUMN.match(bare)
                loci.setdefault((m.group(1), m.group(2)), []).append(name)
            else:
                kinds["other"].append(name)

        def figure(file, title, chosen):
            if chosen:
                histogram_figure(os.path.join(out, file), title,
                                 [columns[n] for n in chosen], groups)
                done(file)

        figure("run_columns.png", "Forward run: one value per replicate", kinds["run"])
        for chromosome, chosen in sorted(summaries.items(), key=lambda kv: int(kv[0] or -1)):
            suffix = "" if chromosome is None else "_chr" + chromosome
            figure("summary_statistics%s.png" % suffix,
                   "Summary statistics%s" % ("" if chromosome is None
                                             else " of chromosome " + chromosome), chosen)
        figure("founder_probabilities.png", "Founder probabilities of two sampled copies",
               kinds["founder"])
        figure("other_columns.png", "Other columns", kinds["other"])
        if args.all_columns:
            for (c, l), chosen in sorted(loci.items(), key=lambda kv: tuple(map(int, kv[0]))):
                figure("locus_chr%s_loc%s.png" % (c, l),
                       "Chromosome %s, locus %s" % (c, l), chosen)
            for c, chosen in sorted(haplotypes.items(), key=lambda kv: int(kv[0])):
                figure("haplotypes_chr%s.png" % c, "Haplotype counts of chromosome %s" % c,
                       chosen)
        if kinds["spectrum"]:
            if spectrum_figure(os.path.join(out, "spectrum.png"), columns, kinds["spectrum"],
                               groups):
                done("spectrum.png")
            else:
                print("the spectrum columns cannot be laid out as a table: no spectrum figure")

    write_table(os.path.join(out, "columns.tsv"), names, columns, groups)
    done("columns.tsv")
    for path in written:
        print("wrote " + path)
    with_missing = [(n, columns[n].missing()) for n in names if columns[n].missing()]
    if with_missing:
        print("missing values (nan and -nan) in %d of %d columns, e.g. %s" % (
            len(with_missing), len(names),
            ", ".join("%s %d" % nm for nm in with_missing[:6])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
