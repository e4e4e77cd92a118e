"""Figures (one PNG per check: simulated with error bars against expected)
and the Markdown index of a verification run."""

import math
import os
from typing import List

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from verdicts import ALPHA, Check  # noqa: E402


def figure(check: Check, folder: str) -> str:
    pts = [p for p in check.points if p.pvalue is None]
    fig, ax = plt.subplots(figsize=(8, 4.5))
    xs = [p.x for p in pts]
    err = [check.bound * p.se if p.se > 0 and not math.isnan(p.se) else 0 for p in pts]
    ax.errorbar(xs, [p.sim for p in pts], yerr=err, fmt="o", color="tab:blue", ms=4,
                capsize=3, label=f"simulated (bars: +-{check.bound:.2f} SE)")
    ax.plot(xs, [p.expected for p in pts], "_", color="tab:red", ms=16, mew=2,
            label="expected (model)")
    for cx, cy, lab in check.curves:
        ax.plot(cx, cy, "-", lw=1, alpha=0.7, label=lab)
    tb = [(p.x, p.textbook) for p in pts if p.textbook is not None]
    if tb:
        ax.plot([t[0] for t in tb], [t[1] for t in tb], "x", color="tab:gray", ms=9, mew=2,
                label="textbook")
    if len(pts) <= 30:
        ax.set_xticks(xs)
        ax.set_xticklabels([p.label for p in pts], rotation=60, ha="right", fontsize=7)
    if check.logy and all(p.sim > 0 and p.expected > 0 for p in pts):
        ax.set_yscale("log")
    ax.set_xlabel(check.xlabel)
    ax.set_ylabel(check.ylabel)
    ax.set_title(f"{check.title}\n[{check.verdict}]", fontsize=10)
    ax.legend(fontsize=8)
    fig.tight_layout()
    path = os.path.join(folder, f"{check.id}.png")
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path


def _fmt(x: float) -> str:
    if x is None or (isinstance(x, float) and math.isnan(x)):
        return "nan"
    return f"{x:.5g}"


def index(checks: List[Check], folder: str, binary: str, seconds: float) -> str:
    lines = ["# Tarnwick verification", "",
             f"Program: `{binary}`. Seeds are fixed, so every verdict repeats. A check with k "
             f"points passes when every |simulated - expected| / SE stays below the two-sided "
             f"Bonferroni bound z(1 - {ALPHA}/(2k)) (family-wise error {ALPHA}); goodness-of-fit "
             f"points need p >= {ALPHA}/k; points with SE 0 must match within the stated "
             f"tolerance. Total time {seconds:.0f} s.", "",
             "| check | verdict | points | worst abs(z) | bound | figure |", "|---|---|---|---|---|---|"]
    for c in checks:
        zs = [abs(p.z()) for p in c.points if p.pvalue is None]
        worst = max(zs) if zs else math.nan
        lines.append(f"| [{c.title}](#{c.id}) | **{c.verdict}** | {len(c.points)} | "
                     f"{_fmt(worst)} | {c.bound:.2f} | [{c.id}.png]({c.id}.png) |")
    lines.append("")
    for c in checks:
        lines += [f"<a id=\"{c.id}\"></a>", f"## {c.title}", "",
                  f"Verdict: **{c.verdict}**", "",
                  f"- Formula: {c.formula}", f"- Source: {c.source}"]
        if c.departure:
            lines.append(f"- Known departure of the model: {c.departure}")
        for n in c.notes:
            lines.append(f"- {n}")
        lines.append("- Parameter files: " + ", ".join(
            f"[{s}](runs/{s}/params.txt)" for s in c.scenarios[:6])
            + (f" and {len(c.scenarios) - 6} more in runs/" if len(c.scenarios) > 6 else ""))
        lines += ["", f"![{c.id}]({c.id}.png)", "",
                  "| point | simulated | SE | expected | z | textbook |", "|---|---|---|---|---|---|"]
        for p in c.points:
            z = "p = " + _fmt(p.pvalue) if p.pvalue is not None else _fmt(p.z())
            lines.append(f"| {p.label} | {_fmt(p.sim)} | {_fmt(p.se)} | {_fmt(p.expected)} | "
                         f"{z} | {'' if p.textbook is None else _fmt(p.textbook)} |")
        lines.append("")
    departed = [c for c in checks if c.departure]
    if departed:
        lines += ["## Known departures of the model", ""]
        lines += [f"- [{c.title}](#{c.id}): {c.departure}" for c in departed]
        lines.append("")
    path = os.path.join(folder, "index.md")
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return path
